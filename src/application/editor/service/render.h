// The render: the prepared job as a GES timeline, encoded into one Matroska
// file with H.265 video and Opus audio on a thread of its own.
//
// render() is the whole body of that thread. The editor component owns the
// thread as a job: it cancels, then joins. While the pipeline runs, render()
// hands RenderingProgress or PulseProgress to `progress` at most once a second
// (the job keeps the newest only, so progress never queues ahead of the user's
// Cancel); its return value, Done or Error, is the one terminal message, and
// nothing is reported after it.
//
//   job.start(sender, "zyr_render",
//             [payload = std::move(payload)](const JobContext<render::Progress>& job) mutable {
//                 return Private{render::render(std::move(payload), job.stop_token(),
//                                               [&](render::Progress p) { job.progress(p); })};
//             },
//             Private{ProgressReady{}});
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <variant>

#include "platform/error/error.h"
#include "src/application/editor/service/types.h"

namespace zyr_player::application::editor::service::render {

inline constexpr const char* kEncoderFactory = "nvh265enc";
inline constexpr const char* kPresetName = "editor_preset";
inline constexpr const char* kProjectFileName = "render.xges";
inline constexpr const char* kWritingApp = "Velmora ZYR Player 3.2.0";

struct RenderingProgress {
    GstClockTime position;
    GstClockTime duration;
};
struct PulseProgress {};
// A finished render, and also a cancelled one.
struct Done {};
struct Error {
    platform::Error error;
};
using Progress = std::variant<RenderingProgress, PulseProgress>;
using Outcome = std::variant<Done, Error>;
using ProgressSink = std::function<void(Progress)>;

struct RenderPayload {
    EditorAssets assets;
    std::filesystem::path destination;
    double start_time = 0.0;        // seconds within the first file
    double end_time = 0.0;          // seconds within the last file
    std::filesystem::path run_dir;  // the project file "render.xges" is written here
};

// Runs the whole render. `cancel` is read from this thread while another sets
// it; the render stops within one bus poll (50 ms) once it is set, and a
// cancelled render ends as Done. The render writes into the assets' output
// file (or one it makes beside the destination first, with the same checks)
// and puts it in place of the destination only after end of stream: a
// cancelled or failed render leaves the destination as it was, and so does one
// that read a file changed since the job began (cut, emptied, replaced), and
// a render is refused whose stretch runs past where a file's data ends. A
// render whose position stands still for a minute (ZYR_RENDER_STALL_TIMEOUT_MS
// sets another limit) would never end by itself, and fails.
Outcome render(RenderPayload payload, const std::atomic<bool>& cancel, const ProgressSink& progress);

// The same, stopped through a job's stop token.
Outcome render(RenderPayload payload, std::stop_token stop, const ProgressSink& progress);

// "Error form <factory>: <message>" with the debug text and the details.
std::string bus_error_text(GstMessage* message);

// "Cannot set pipeline state to <state>", over the first error message on the
// pipeline's bus when there is one: the element's own reason.
platform::Error state_change_error(GstElement* pipeline, GstState state);

}  // namespace zyr_player::application::editor::service::render
