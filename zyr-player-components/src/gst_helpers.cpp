/*
 * Bridges GStreamer's debug output into the program's log. init installs log_gst_message as
 * GStreamer's only log function and sets GST_REGISTRY, and raise_default_threshold runs after
 * gst_init. Each message becomes a GstRecord through record_from. Its level comes from level_of,
 * and its base is named after the category and, when there is one, the object as given by
 * object_text.
 */
#include "zyr-player-components/src/gst_helpers.h"

#include <cstdio>

namespace zyr_player_components::gst_helpers {

namespace {

// The log target for this file's own messages.
constexpr const char* kTarget = "zyr_player_components::gst_helpers";

// A null name becomes "<null>".
std::string name_or_null(const gchar* name) { return name ? name : "<null>"; }

}  // namespace

std::pair<const char*, platform::log::Level> level_of(GstDebugLevel level) {
    using platform::log::Level;
    switch (level) {
        case GST_LEVEL_NONE: return {"none", Level::Trace};
        case GST_LEVEL_ERROR: return {"error", Level::Error};
        case GST_LEVEL_WARNING: return {"warning", Level::Warn};
        case GST_LEVEL_FIXME: return {"fixme", Level::Trace};
        case GST_LEVEL_INFO: return {"info", Level::Info};
        case GST_LEVEL_DEBUG: return {"debug", Level::Debug};
        case GST_LEVEL_LOG: return {"log", Level::Trace};
        case GST_LEVEL_TRACE: return {"trace", Level::Trace};
        case GST_LEVEL_MEMDUMP: return {"memdump", Level::Trace};
        default: return {"unknown", Level::Trace};
    }
}

std::string object_text(GObject* object) {
    // Names are read without the object lock, as GStreamer's own log output does:
    // the log function may be called with that lock held.
    if (GST_IS_PAD(object)) {
        GstObject* parent = GST_OBJECT_PARENT(object);
        // For a pad "src" whose parent is "decoder" this gives "decoder:src"; a pad with no parent
        // gives "<null>:src".
        return name_or_null(parent ? GST_OBJECT_NAME(parent) : nullptr) + ":" + name_or_null(GST_OBJECT_NAME(object));
    }
    if (GST_IS_OBJECT(object)) return name_or_null(GST_OBJECT_NAME(object));
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(object));
    // The type name, a colon, then the pointer as formatted by %p.
    return std::string(G_OBJECT_TYPE_NAME(object)) + ":" + address;
}

GstRecord record_from(GstDebugCategory* category, GstDebugLevel level, const gchar* file, gint line, GObject* object,
                      const gchar* message) {
    const auto [name, log_level] = level_of(level);
    std::string base = "gst::" + name_or_null(gst_debug_category_get_name(category));
    // For category "basesrc" and pad "src" of "filesrc0", the base is "gst::basesrc::filesrc0:src"
    // and the target is "warning|gst::basesrc::filesrc0:src".
    if (object) base += "::" + object_text(object);
    std::string text;
    if (!message) {
        text = "Empty message";
    } else if (g_utf8_validate(message, -1, nullptr)) {
        text = message;
    } else {
        // Invalid UTF-8 gets replacement characters; the GLib-allocated copy is freed once it has
        // been copied into text.
        gchar* valid = g_utf8_make_valid(message, -1);
        text = valid;
        g_free(valid);
    }
    // A null file becomes "".
    return GstRecord{log_level, std::string(name) + "|" + base, base, std::move(text), file ? file : "", line};
}

void log_gst_message(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar*, gint line,
                     GObject* object, GstDebugMessage* message, gpointer) {
    // Messages that have no category are dropped.
    if (!category) return;
    const GstRecord record = record_from(category, level, file, line, object, gst_debug_message_get(message));
    // Straight to the logger: its own filters decide.
    platform::log::write(record.level, record.target, record.message);
}

void init(const std::filesystem::path& cache_dir) {
    gst_debug_add_log_function(log_gst_message, nullptr, nullptr);
    // Passing nullptr removes GStreamer's default log function. Ours is added first, so output
    // goes only to the program's log.
    gst_debug_remove_log_function(nullptr);

    const std::filesystem::path registry = cache_dir / "registry.bin";
    ZLOG_INFO(kTarget, "Use registry file: " + registry.string());
    // TRUE overwrites any GST_REGISTRY value already in the environment.
    g_setenv("GST_REGISTRY", registry.c_str(), TRUE);
}

void raise_default_threshold() {
    const GstDebugLevel threshold = gst_debug_get_default_threshold();
    // Only NONE and ERROR are raised; a default of WARNING or above is left as it is.
    if (threshold == GST_LEVEL_NONE || threshold == GST_LEVEL_ERROR) gst_debug_set_default_threshold(GST_LEVEL_WARNING);
}

}  // namespace zyr_player_components::gst_helpers
