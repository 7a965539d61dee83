// Owns the rendering pipeline, everything it reads while it runs and the file
// it writes, and stops a pipeline without ever waiting on it for good.
#pragma once

#include <ges/ges.h>
#include <gst/pbutils/pbutils.h>

#include <chrono>
#include <optional>

#include "platform/gobj/ref.h"
#include "src/application/editor/service/output_file.h"
#include "src/application/editor/service/temp_dir.h"

namespace zyr_player::application::editor::service {

// How long a pipeline is given to reach NULL. A streaming thread that never
// returns (a hung hardware decoder or encoder, a GStreamer deadlock) holds the
// change for ever, and with it whoever waits: the job's thread, and the quit
// that joins it.
inline constexpr std::chrono::milliseconds kStopBound{5000};

enum class StopResult { Stopped, Refused, Hung };

// Sets `pipeline` to NULL on a thread of its own and waits at most `bound` for
// it. A pipeline that does not stop in time is left behind: the thread keeps
// its reference and waits on with it, and nothing that the pipeline uses may
// be released or reused (its files, its descriptors). One that refuses the
// change may have threads running too.
StopResult stop_within(GstElement* pipeline, std::chrono::milliseconds bound = kStopBound);

// Released last, after the pipeline: the extracted stream files must exist for
// as long as the pipeline may read them, and the output's descriptor must not
// be closed (and its number given to another file) while a sink may write
// through it. A pipeline still running when the guard goes is dumped as
// "edit_dropped" and stopped within the bound. Whatever way a pipeline is left
// behind (a stop that hangs or is refused, here or in stop()), it keeps the
// output's descriptor for good, and the output its name no longer.
class PipelineGuard {
public:
    PipelineGuard(platform::gobj::Ref<GESProject> project, platform::gobj::Ref<GESTimeline> timeline,
                  platform::gobj::Ref<GstEncodingProfile> profile, std::optional<TempDir> temp_dir, OutputFile output);
    ~PipelineGuard();
    PipelineGuard(const PipelineGuard&) = delete;
    PipelineGuard& operator=(const PipelineGuard&) = delete;

    void set_pipeline(platform::gobj::Ref<GstElement> pipeline) { pipeline_ = std::move(pipeline); }

    // The file the pipeline writes; published only after stop() said Stopped.
    OutputFile& output() { return output_; }

    // Stops the pipeline within the bound. One that hangs or refuses keeps the
    // project, the timeline, the profile and the output's descriptor for good;
    // the extracted files still go with the guard (a reader keeps what it has
    // open).
    StopResult stop();

private:
    // Destroyed in reverse: the pipeline first, the directory and the output last.
    OutputFile output_;
    std::optional<TempDir> temp_dir_;
    platform::gobj::Ref<GESProject> project_;
    platform::gobj::Ref<GESTimeline> timeline_;
    platform::gobj::Ref<GstEncodingProfile> profile_;
    platform::gobj::Ref<GstElement> pipeline_;
    bool left_behind_ = false;
};

}  // namespace zyr_player::application::editor::service
