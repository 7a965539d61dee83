// GLib's log output as records of the program's log.
//
// Targets read "<level name>|glib::<domain>" ("glib" without a domain); records
// of GLib's structured log add "|PRIORITY=<p>" and "|FUNC=<function>".
#pragma once

#include <glib.h>

#include <optional>
#include <string>

#include "platform/log/log.h"

namespace zyr_player_components::glib_helpers {

// One GLib message as the program's log sees it.
struct GlibRecord {
    platform::log::Level level;
    std::string target;
    std::string module_path;
    std::string message;
    std::optional<std::string> file;
    std::optional<std::uint32_t> line;
};

// Installs log_handler as GLib's default handler and log_writer as its
// structured writer. GLib takes a writer once per process; later calls do nothing.
void init();

// GLib's level name ("critical", ...) and the program's level for it.
std::pair<const char*, platform::log::Level> level_of(GLogLevelFlags level);

GlibRecord record_from_message(const gchar* domain, GLogLevelFlags level, const gchar* message);
GlibRecord record_from_fields(GLogLevelFlags level, const GLogField* fields, gsize n_fields);

void log_handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer user_data);
GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer user_data);

}  // namespace zyr_player_components::glib_helpers
