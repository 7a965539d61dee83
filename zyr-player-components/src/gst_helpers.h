// GStreamer's debug set-up: its debug output as records of the program's log,
// the registry file and the default debug threshold.
//
// Targets read "<level name>|gst::<category>[::<object>]".
#pragma once

#include <gst/gst.h>

#include <filesystem>
#include <string>

#include "platform/log/log.h"

namespace zyr_player_components::gst_helpers {

struct GstRecord {
    platform::log::Level level;
    std::string target;
    std::string module_path;
    std::string message;
    std::string file;
    int line = 0;
};

// Before gst_init: routes GStreamer's debug output to the program's log only
// and points GST_REGISTRY at "registry.bin" in `cache_dir`.
void init(const std::filesystem::path& cache_dir);

// After gst_init (which applies GST_DEBUG): a default threshold of NONE or
// ERROR is raised to WARNING; thresholds GST_DEBUG gave to categories stay.
void raise_default_threshold();

// GStreamer's level name ("fixme", ...) and the program's level for it.
std::pair<const char*, platform::log::Level> level_of(GstDebugLevel level);

// "<parent>:<pad>" for a pad, the name of another GStreamer object, the type
// name and address of any other GObject.
std::string object_text(GObject* object);

GstRecord record_from(GstDebugCategory* category, GstDebugLevel level, const gchar* file, gint line, GObject* object,
                      const gchar* message);

void log_gst_message(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                     gint line, GObject* object, GstDebugMessage* message, gpointer user_data);

}  // namespace zyr_player_components::gst_helpers
