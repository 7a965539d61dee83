// Texts of GStreamer messages for the editor's logs and errors, and its graph dumps.
#pragma once

#include <gst/gst.h>

#include <string>

namespace zyr_player::application::editor::service {

// The diagnostic description of an error message: its structure, source,
// error, debug text and details.
std::string message_description(GstMessage* message);

// "Null", "Ready", "Paused", "Playing", "VoidPending".
const char* state_name(GstState state);

// A time-stamped graph dump with every detail into GST_DEBUG_DUMP_DOT_DIR.
void dump_graph(GstElement* pipeline, const std::string& name);

}  // namespace zyr_player::application::editor::service
