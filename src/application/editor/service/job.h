// The state of one editor job, shared by the service handle and the worker
// steps that currently run.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "src/application/editor/service/types.h"

namespace zyr_player::application::editor::service {

inline constexpr const char* kServiceTarget = "zyr_player::application::editor::service";

struct EditorJob {
    // Out of the job (empty here) while the extraction thread works on it.
    std::vector<EditorFile> files;
    // Deleted with the job when it still holds it; the last asset step moves it on.
    std::optional<TempDir> temp_dir;
    // Made before the extraction; the last asset step moves it on with the files.
    std::optional<OutputFile> output;
    // The files of the edit list as the extraction found them before reading
    // any: a change from then on fails the render.
    std::vector<SourceFile> sources;
    platform::gobj::Ref<GCancellable> cancellable;
    Rectangle crop;
};

// The job behind its lock. Worker steps hold a weak handle and lock it into a
// share only while they work: a job whose service is gone stops them silently.
struct LockedJob {
    std::mutex mutex;
    EditorJob job;
};
using JobShare = std::shared_ptr<LockedJob>;
using WeakJob = std::weak_ptr<LockedJob>;

// (file or asset number counted from 1, total)
using ProgressCallback = std::function<void(unsigned, unsigned)>;
using ExtractionDone = std::function<void(platform::Status)>;
using AssetsDone = std::function<void(platform::Result<EditorAssets>)>;

inline bool is_cancelled(const EditorJob& job) { return g_cancellable_is_cancelled(job.cancellable.get()); }

}  // namespace zyr_player::application::editor::service
