/*
 * Turns GLib's log output into GlibRecord values and writes them to the program's log. GLib
 * reaches this code in two ways: the classic handler gets a domain and a message string, while the
 * structured writer gets an array of key/value fields. Each is turned into a record
 * (record_from_message or record_from_fields), with its level mapped by level_of, and then only
 * the level, target and message are written. init installs both callbacks once per process through
 * std::call_once.
 */
#include "zyr-player-components/src/glib_helpers.h"

#include <charconv>
#include <mutex>
#include <string_view>

namespace zyr_player_components::glib_helpers {

namespace {

// A null domain gives "glib"; otherwise the domain is appended, so "Gtk" becomes "glib::Gtk".
std::string base_for(const char* domain) {
    if (!domain) return "glib";
    return std::string("glib::") + domain;
}

// A field's value when it is text: NUL-terminated (length -1), or counted bytes
// that are valid UTF-8.
std::optional<std::string_view> text_of(const GLogField& field) {
    // A field with a null value counts as absent.
    if (!field.value) return std::nullopt;
    const char* value = static_cast<const char*>(field.value);
    // A negative length means the value is NUL-terminated; any other length counts bytes.
    const std::string_view text = field.length < 0 ? std::string_view(value) : std::string_view(value, field.length);
    // Text that is not valid UTF-8 is treated as if the field were missing.
    if (!g_utf8_validate(text.data(), text.size(), nullptr)) return std::nullopt;
    return text;
}

// Unsigned 32-bit decimal; a leading "+" is allowed, nothing else around it.
std::optional<std::uint32_t> parse_line(std::string_view text) {
    // "+12" gives 12, while "++12", "-1", "12a" and "" give nullopt, and values above 4294967295
    // fail with result_out_of_range, which also gives nullopt.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::pair<const char*, platform::log::Level> level_of(GLogLevelFlags level) {
    using platform::log::Level;
    // The most severe bit wins; flags such as G_LOG_FLAG_FATAL are no level.
    if (level & G_LOG_LEVEL_ERROR) return {"error", Level::Error};
    // The checks run in this order, so WARNING|FATAL gives ("warning", Warn). CRITICAL shares
    // Level::Error with ERROR, and MESSAGE maps to Trace.
    if (level & G_LOG_LEVEL_CRITICAL) return {"critical", Level::Error};
    if (level & G_LOG_LEVEL_WARNING) return {"warning", Level::Warn};
    if (level & G_LOG_LEVEL_MESSAGE) return {"message", Level::Trace};
    if (level & G_LOG_LEVEL_INFO) return {"info", Level::Info};
    // DEBUG, and flags with no level bit at all, end up here.
    return {"debug", Level::Debug};
}

// The target reads "<name>|<base>" and module_path is the base alone. A null message becomes "",
// and file and line stay empty.
GlibRecord record_from_message(const gchar* domain, GLogLevelFlags level, const gchar* message) {
    const auto [name, log_level] = level_of(level);
    std::string base = base_for(domain);
    return GlibRecord{log_level,   std::string(name) + "|" + base, base, message ? message : "", std::nullopt,
                      std::nullopt};
}

GlibRecord record_from_fields(GLogLevelFlags level, const GLogField* fields, gsize n_fields) {
    std::optional<std::string_view> message, file, line, priority, function, domain;
    // Only the first field of each key whose value is valid text is kept. An invalid first value
    // leaves the slot empty, so a later valid duplicate can still fill it.
    auto first = [](std::optional<std::string_view>& slot, const GLogField& field) {
        if (!slot) slot = text_of(field);
    };
    for (gsize i = 0; i < n_fields; ++i) {
        // A null key is read as "" and matches none of the keys below.
        const std::string_view key = fields[i].key ? fields[i].key : "";
        if (key == "MESSAGE")
            first(message, fields[i]);
        else if (key == "CODE_FILE")
            first(file, fields[i]);
        else if (key == "CODE_LINE")
            first(line, fields[i]);
        else if (key == "PRIORITY")
            first(priority, fields[i]);
        else if (key == "CODE_FUNC")
            first(function, fields[i]);
        else if (key == "GLIB_DOMAIN")
            first(domain, fields[i]);
    }

    const auto [name, log_level] = level_of(level);
    std::string base = domain ? "glib::" + std::string(*domain) : "glib";
    // The target always ends in "|", even with no extras: for example "warning|glib::Gtk|" or
    // "warning|glib::Gtk|PRIORITY=4|FUNC=f".
    std::string target = std::string(name) + "|" + base + "|";
    std::string extras;
    if (priority) extras += "PRIORITY=" + std::string(*priority);
    // The "|" separator is added only when PRIORITY came first.
    if (function) extras += (extras.empty() ? "" : "|") + std::string("FUNC=") + std::string(*function);
    target += extras;

    GlibRecord record{log_level,       std::move(target),
                      std::move(base), message ? std::string(*message) : "<empty message>",
                      std::nullopt,    std::nullopt};
    if (file) record.file = std::string(*file);
    // The line is set only when CODE_LINE parses; otherwise it stays empty.
    if (line) record.line = parse_line(*line);
    return record;
}

void log_handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    const GlibRecord record = record_from_message(domain, level, message);
    // Straight to the logger: its own filters decide.
    platform::log::write(record.level, record.target, record.message);
}

GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
    const GlibRecord record = record_from_fields(level, fields, n_fields);
    platform::log::write(record.level, record.target, record.message);
    // Always reports the record as handled, so GLib does not also print it itself.
    return G_LOG_WRITER_HANDLED;
}

void init() {
    // call_once makes repeated or concurrent calls install the callbacks only once.
    static std::once_flag once;
    std::call_once(once, [] {
        g_log_set_default_handler(log_handler, nullptr);
        g_log_set_writer_func(log_writer, nullptr, nullptr);
    });
}

}  // namespace zyr_player_components::glib_helpers
