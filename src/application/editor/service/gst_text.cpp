/*
 * Turns GStreamer error messages and pipeline states into text for logs and errors, and writes
 * pipeline graph dumps. An optional structure is shown as "Some(...)" or "None", and
 * message_description builds one line from the message's structure, source name, error, debug text
 * and error details. The parsed error and debug string are freed on return.
 */
#include "src/application/editor/service/gst_text.h"

#include "platform/gobj/ref.h"

namespace zyr_player::application::editor::service {

using platform::gobj::Owned;
using platform::gobj::OwnedString;

namespace {

// An absent structure reads "None", so the description always has every field.
std::string structure_text(const GstStructure* s) {
    if (!s) return "None";
    OwnedString text(gst_structure_to_string(s));
    return "Some(" + std::string(text.get()) + ")";
}

}  // namespace

std::string message_description(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const GstStructure* details = nullptr;
    // The details belong to the message and are not freed here, unlike the error and debug text.
    gst_message_parse_error_details(message, &details);
    Owned<GError, g_error_free> owned_error(error);
    OwnedString owned_debug(debug);

    std::string out = "Error { structure: " + structure_text(gst_message_get_structure(message));
    out += ", source: ";
    out += GST_MESSAGE_SRC(message) ? GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) : "None";
    out += ", error: ";
    out += error ? error->message : "None";
    out += ", debug: ";
    out += debug ? debug : "None";
    out += ", details: " + structure_text(details) + " }";
    return out;
}

const char* state_name(GstState state) {
    switch (state) {
        case GST_STATE_VOID_PENDING: return "VoidPending";
        case GST_STATE_NULL: return "Null";
        case GST_STATE_READY: return "Ready";
        case GST_STATE_PAUSED: return "Paused";
        case GST_STATE_PLAYING: return "Playing";
    }
    // Reached only for a value outside the enum.
    return "Unknown";
}

void dump_graph(GstElement* pipeline, const std::string& name) {
    // GStreamer writes the dot file only when GST_DEBUG_DUMP_DOT_DIR is set.
    gst_debug_bin_to_dot_file_with_ts(GST_BIN(pipeline), GST_DEBUG_GRAPH_SHOW_ALL, name.c_str());
}

}  // namespace zyr_player::application::editor::service
