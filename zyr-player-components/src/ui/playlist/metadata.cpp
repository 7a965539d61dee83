/*
 * Turns a GstDiscoverer result, or a failure, into the PlaylistEntryData fields that a row shows,
 * and renders the whole result as a text tree for trace logs. apply_discovery and apply_error both
 * start with reset, which clears what the last fetch set. They then fill in a duration line, a
 * recording-date line and a start time, or an error whose text fills both the third line and the
 * tooltip. show_error marks the third line as an error so the next reset clears it. A date line
 * survives resets until a later result replaces or clears it.
 */
#include "zyr-player-components/src/ui/playlist/metadata.h"

#include <gst/tag/tag.h>

#include <cstdio>
#include <optional>

#include "platform/date/date.h"
#include "platform/display/display.h"
#include "platform/gobj/ref.h"
#include "platform/log/log.h"
#include "zyr-player-components/src/localization.h"

namespace zyr_player_components::ui::playlist {

namespace {

constexpr std::string_view kTarget = "zyr_player_components::ui::playlist::factory";

using platform::gobj::OwnedString;
using platform::gobj::Ref;
using platform::text_tree::Node;

std::string escape_markup(const std::string& text) {
    // The explicit length escapes the whole string, embedded NULs included.
    OwnedString escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

// A container date as a local date-time, with the text to show when it is none:
// its ISO 8601 form, or "None" when even that cannot be made.
struct RecordingDate {
    std::optional<platform::date::DateTime> local;
    std::string text;
};

// Three outcomes. A null value, or one GStreamer cannot format, gives no local time and "None". An
// ISO string that parse_rfc3339 rejects is shown as it is. Otherwise the text is the local time in
// RFC 2822 form.
RecordingDate recording_date(GstDateTime* value) {
    OwnedString iso(value ? gst_date_time_to_iso8601_string(value) : nullptr);
    if (!iso) return {std::nullopt, "None"};
    auto parsed = platform::date::DateTime::parse_rfc3339(iso.get());
    if (!parsed.ok()) return {std::nullopt, iso.get()};
    auto local = parsed->to_local();
    std::string text = local.to_rfc2822();
    return {std::move(local), std::move(text)};
}

// Each value of each tag becomes one "name: value" child. Date-time values go through
// recording_date, and other non-string values are skipped. Extended comments are split into key
// and text; one without a key is left out because the last argument asks the parse to fail then.
Node tags_node(const GstTagList* tags) {
    Node node("Tags:");
    const gint n = gst_tag_list_n_tags(tags);
    for (gint i = 0; i < n; ++i) {
        const gchar* name = gst_tag_list_nth_tag_name(tags, static_cast<guint>(i));
        const guint size = gst_tag_list_get_tag_size(tags, name);
        for (guint v = 0; v < size; ++v) {
            const GValue* value = gst_tag_list_get_value_index(tags, name, v);
            if (g_str_equal(name, GST_TAG_DATE_TIME) && G_VALUE_HOLDS(value, GST_TYPE_DATE_TIME)) {
                node.add(std::string(name) + ": " +
                         recording_date(static_cast<GstDateTime*>(g_value_get_boxed(value))).text);
            } else if (!G_VALUE_HOLDS_STRING(value)) {
                continue;
            } else if (g_str_equal(name, GST_TAG_EXTENDED_COMMENT)) {
                gchar *key = nullptr, *lang = nullptr, *text = nullptr;
                if (gst_tag_parse_extended_comment(g_value_get_string(value), &key, &lang, &text, TRUE)) {
                    node.add(std::string(key) + ": " + (text ? text : ""));
                }
                // g_free accepts null, so all three strings are freed whether or not the parse
                // succeeded.
                g_free(key);
                g_free(lang);
                g_free(text);
            } else {
                const gchar* text = g_value_get_string(value);
                node.add(std::string(name) + ": " + (text ? text : ""));
            }
        }
    }
    return node;
}

// Recurses into sub-entries, so the tree's depth follows the TOC's nesting; a null list adds
// nothing.
void add_toc_entries(Node& parent, GList* entries) {
    for (GList* l = entries; l; l = l->next) {
        auto* entry = static_cast<GstTocEntry*>(l->data);
        Node& node = parent.add("Entry:");
        node.add(std::string("type: ") + gst_toc_entry_type_get_nick(gst_toc_entry_get_entry_type(entry)));
        if (const GstTagList* tags = gst_toc_entry_get_tags(entry)) node.add(tags_node(tags));
        add_toc_entries(node, gst_toc_entry_get_sub_entries(entry));
    }
}

Node stream_node(GstDiscovererStreamInfo* stream) {
    Node node("Stream #" + std::to_string(gst_discoverer_stream_info_get_stream_number(stream)));
    node.add(std::string("type: ") + gst_discoverer_stream_info_get_stream_type_nick(stream));
    // A container gets no id line, and its tags come from the container info rather than the
    // stream info.
    const bool container = GST_IS_DISCOVERER_CONTAINER_INFO(stream);
    if (!container) {
        const gchar* id = gst_discoverer_stream_info_get_stream_id(stream);
        node.add(std::string("id: ") + (id ? id : ""));
    }
    const GstTagList* tags = container ? gst_discoverer_container_info_get_tags(GST_DISCOVERER_CONTAINER_INFO(stream))
                                       : gst_discoverer_stream_info_get_tags(stream);
    if (tags) node.add(tags_node(tags));
    return node;
}

// Writes one trace record per line and drops a trailing carriage return. "a\r\nb\n" logs "a" and
// then "b"; a final newline produces no empty record, because the loop stops at the end of the
// text.
void log_tree(const Node& tree) {
    const std::string text = platform::text_tree::render(tree);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t line_end = end;
        if (line_end > start && text[line_end - 1] == '\r') --line_end;
        ZLOG_TRACE(kTarget, text.substr(start, line_end - start));
        start = end + 1;
    }
}

std::string tr(const char* id, const platform::fluent::Args& args = {}) { return localization::domain().tr(id, args); }

// The recording date of a successful result: from the container's "datetime" tag.
void apply_recording_date(PlaylistEntryData& data, GstDiscovererInfo* info) {
    // take adopts the reference that gst_discoverer_info_get_stream_info returns, so it is
    // released when top goes out of scope.
    Ref<GstDiscovererStreamInfo> top = Ref<GstDiscovererStreamInfo>::take(gst_discoverer_info_get_stream_info(info));
    if (!top || !GST_IS_DISCOVERER_CONTAINER_INFO(top.get())) return;
    const GstTagList* tags = gst_discoverer_container_info_get_tags(GST_DISCOVERER_CONTAINER_INFO(top.get()));
    if (!tags) return;
    GstDateTime* value = nullptr;
    // Container tags without a date-time clear an earlier date line. A top stream that is not a
    // container, or a container without tags, leaves the third line as it was.
    if (!gst_tag_list_get_date_time(tags, GST_TAG_DATE_TIME, &value)) {
        data.third_line.clear();
        return;
    }
    RecordingDate date = recording_date(value);
    // recording_date only reads the value, so it is released here once the text and local time
    // have been made.
    gst_date_time_unref(value);
    data.third_line = escape_markup(date.text);
    // start_time is replaced only when the date converted to local time, so a date that fails to
    // parse keeps the earlier start time.
    if (date.local) data.start_time = std::move(date.local);
}

void show_error(PlaylistEntryData& data) {
    // The third line gets the markup-escaped text; the tooltip keeps the raw text, since tooltips
    // are set as plain text.
    const std::string full = data.error->full();
    data.third_line = escape_markup(full);
    data.tooltip = full;
    data.third_line_is_error = true;
}

// Clears every field a fetch sets, except the media and a third line that holds a date.
void reset(PlaylistEntryData& data) {
    data.fetching = false;
    data.discovering = false;
    data.duration.reset();
    data.second_line.clear();
    data.error.reset();
    data.tooltip.reset();
    // The text of an earlier failure must not outlive it.
    if (data.third_line_is_error) {
        data.third_line.clear();
        data.third_line_is_error = false;
    }
}

}  // namespace

std::string format_duration(GstClockTime duration) {
    // Counts whole seconds only, with no upper limit on hours: 3725.9 s gives "1:02:05", and 100
    // hours gives "100:00:00".
    const guint64 seconds = duration / GST_SECOND;
    char out[32];
    std::snprintf(out, sizeof out, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    return out;
}

Node discovery_tree(GstDiscovererInfo* info) {
    const gchar* uri = gst_discoverer_info_get_uri(info);
    Node root(std::string("URI: ") + (uri ? uri : ""));
    switch (gst_discoverer_info_get_result(info)) {
        case GST_DISCOVERER_OK: {
            root.add("is live: " + platform::display::boolean(gst_discoverer_info_get_live(info)));
            root.add("is seekable: " + platform::display::boolean(gst_discoverer_info_get_seekable(info)));
            const GstClockTime duration = gst_discoverer_info_get_duration(info);
            if (GST_CLOCK_TIME_IS_VALID(duration)) root.add("Duration: " + format_duration(duration));
            if (const GstToc* toc = gst_discoverer_info_get_toc(info)) {
                add_toc_entries(root.add("TOC:"), gst_toc_get_entries(toc));
            }
            Ref<GstDiscovererStreamInfo> top =
                Ref<GstDiscovererStreamInfo>::take(gst_discoverer_info_get_stream_info(info));
            // The top container is added first, and the loop skips it by pointer, so it never
            // appears twice.
            if (top && GST_IS_DISCOVERER_CONTAINER_INFO(top.get())) root.add(stream_node(top.get()));
            GList* streams = gst_discoverer_info_get_stream_list(info);
            for (GList* l = streams; l; l = l->next) {
                auto* stream = static_cast<GstDiscovererStreamInfo*>(l->data);
                if (stream != top.get()) root.add(stream_node(stream));
            }
            // The stream list holds references, which gst_discoverer_stream_info_list_free
            // releases along with the list.
            gst_discoverer_stream_info_list_free(streams);
            break;
        }
        case GST_DISCOVERER_TIMEOUT: root.add("File info discovery timed out"); break;
        case GST_DISCOVERER_URI_INVALID: root.add(std::string("Invalid uri ") + (uri ? uri : "")); break;
        case GST_DISCOVERER_ERROR: root.add("Discoverer error"); break;
        case GST_DISCOVERER_BUSY: root.add("Discoverer is busy"); break;
        case GST_DISCOVERER_MISSING_PLUGINS: {
            const gchar** details = gst_discoverer_info_get_missing_elements_installer_details(info);
            for (const gchar** d = details; d && *d; ++d) root.add(*d);
            break;
        }
        default: break;
    }
    return root;
}

void apply_discovery(PlaylistEntryData& data, GstDiscovererInfo* info) {
    reset(data);
    // The tree is built only when trace logging is enabled for this target, so ordinary fetches
    // pay nothing for it.
    if (platform::log::enabled(platform::log::Level::Trace, kTarget)) log_tree(discovery_tree(info));
    // The URI reported by the result replaces the stored one; a result with no URI keeps the old
    // value.
    if (const gchar* uri = gst_discoverer_info_get_uri(info)) data.uri = uri;
    switch (gst_discoverer_info_get_result(info)) {
        case GST_DISCOVERER_OK: {
            const GstClockTime duration = gst_discoverer_info_get_duration(info);
            if (GST_CLOCK_TIME_IS_VALID(duration)) {
                // Cut to whole milliseconds before converting to seconds: 61,234,567,890 ns gives
                // 61234 ms, so 61.234, and the second line shows "0:01:01".
                data.duration = static_cast<double>(duration / GST_MSECOND) / 1000.0;
                data.second_line = "<span font_desc=\"monospace\">" + format_duration(duration) + "</span>";
            }
            apply_recording_date(data, info);
            break;
        }
        case GST_DISCOVERER_TIMEOUT: data.error = platform::Error(tr("file-discovery-timeout")); break;
        case GST_DISCOVERER_URI_INVALID: data.error = platform::Error(tr("invalid-uri", {{"uri", data.uri}})); break;
        case GST_DISCOVERER_MISSING_PLUGINS: {
            std::string joined;
            const gchar** details = gst_discoverer_info_get_missing_elements_installer_details(info);
            // The installer details are joined with ", ": "a" and "b" become "a, b". No details
            // give an error with empty text.
            for (const gchar** d = details; d && *d; ++d) joined += (joined.empty() ? "" : ", ") + std::string(*d);
            data.error = platform::Error(joined);
            break;
        }
        // The job turns these into errors before they get here; should one
        // arrive, the row still has to show that nothing was found.
        case GST_DISCOVERER_ERROR: data.error = platform::Error("Discoverer error"); break;
        case GST_DISCOVERER_BUSY: data.error = platform::Error("Discoverer is busy"); break;
        default: break;
    }
    // media is replaced for every result, failures included.
    data.media = DiscoveredMedia::from_info(info);
    if (data.error) show_error(data);
}

void apply_error(PlaylistEntryData& data, platform::Error error) {
    // reset runs first, so an error after a successful fetch drops its duration line and a stale
    // date line is overwritten by show_error.
    reset(data);
    data.error = std::move(error);
    show_error(data);
}

}  // namespace zyr_player_components::ui::playlist
