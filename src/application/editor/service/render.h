// The render: the prepared job as a GES timeline, encoded into one Matroska
// file with H.265 video and Opus audio on a thread of its own.
//
// render() is the whole body of that thread; the editor component owns the
// thread and the cancel flag, sets the flag to stop and then joins. The thread
// reports only through `send`: any number of RenderingProgress and
// PulseProgress, then exactly one Done or Error as the last message.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <filesystem>
#include <functional>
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
using Message = std::variant<RenderingProgress, PulseProgress, Done, Error>;

struct RenderPayload {
    EditorAssets assets;
    std::filesystem::path destination;
    std::function<void(Message)> send;
    double start_time = 0.0;  // seconds within the first file
    double end_time = 0.0;    // seconds within the last file
    std::filesystem::path run_dir;  // the project file "render.xges" is written here
};

// Runs the whole render; returns after the last message was sent. A cancelled
// or failed render removes what it wrote to the destination.
void render(RenderPayload payload, const std::atomic<bool>& cancel);

// "Error form <factory>: <message>" with the debug text and the details.
std::string bus_error_text(GstMessage* message);

}  // namespace zyr_player::application::editor::service::render
