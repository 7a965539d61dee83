// The editor service: prepares one render job. Multi-stream recordings have
// their streams copied out into single-stream files on a thread of their own,
// then the GES asset of every file to render from is loaded on the main loop.
//
// The editor component calls everything here on the GTK main thread:
//
//   service = EditorService(edit_list.files, crop, destination);
//   service->start_extraction(progress, done);   // callbacks on the extraction thread
//   ... done(success) ...
//   service->query_assets(progress, done);       // callbacks on the main loop
//   ... done(EditorAssets) ... hand the assets to the render, then drop the service.
//
// Dropping the service cancels the job: every phase stops at its next test
// without a report. The extraction thread is detached and lets go of the job
// (and with it the temporary directory) when it notices.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "src/application/editor/edit_list.h"
#include "src/application/editor/service/job.h"
#include "src/application/editor/service/types.h"

namespace zyr_player::application::editor::service {

// A file of the edit list as the job keeps it: each stream read from the file
// itself until extraction gives it a file of its own.
EditorFile editor_file_from(const edit_list::EditListEntry& entry);

class EditorService {
public:
    // With a destination, the job makes its output file first (see start_extraction)
    // and hands it to the render with the assets.
    EditorService(const std::vector<edit_list::EditListEntry>& files, Rectangle crop,
                  std::optional<std::filesystem::path> destination = std::nullopt);
    ~EditorService();
    EditorService(EditorService&&) noexcept = default;
    EditorService& operator=(EditorService&& other) noexcept;
    EditorService(const EditorService&) = delete;
    EditorService& operator=(const EditorService&) = delete;

    // Checks the crop against the recordings and makes the output file beside
    // the destination first: a crop that cannot be rendered, a destination that
    // is one of the recordings or may not be written, and a folder that takes
    // no new file are refused through `done` at once, before any work.
    // Otherwise starts the extraction thread and returns.
    void start_extraction(ProgressCallback progress, ExtractionDone done);

    // Starts loading the assets on the default main context and returns.
    void query_assets(ProgressCallback progress, AssetsDone done);

    GCancellable* cancellable() const { return cancellable_.get(); }
    void cancel() const { g_cancellable_cancel(cancellable_.get()); }

private:
    JobShare job_;
    platform::gobj::Ref<GCancellable> cancellable_;
    std::optional<std::filesystem::path> destination_;
};

}  // namespace zyr_player::application::editor::service
