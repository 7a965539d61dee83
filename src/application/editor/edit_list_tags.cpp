/*
 * Reads "KEY=value" extended comments, either from a GstTagList or from strings kept by discovery,
 * through one shared parser. It also maps the four container keys to their fields in an
 * EditListEntry. Both overloads pass each comment to visit_comment, so both sources are read the
 * same way.
 */
#include "src/application/editor/edit_list_tags.h"

#include <gst/tag/tag.h>

#include "platform/gobj/ref.h"

namespace zyr_player::application::editor::edit_list_tags {

namespace {

constexpr std::string_view kContainerKeys[] = {"RECORDER_MACHINE_ID", "CURRENT_UUID", "PREVIOUS_UUID", "NEXT_UUID"};

// False when `visit` asks to stop.
bool visit_comment(const gchar* comment, const std::function<bool(std::string_view, std::string_view)>& visit) {
    gchar* key = nullptr;
    gchar* text = nullptr;
    // With the last argument TRUE, a comment without a key fails to parse and is skipped while the
    // walk continues.
    if (!gst_tag_parse_extended_comment(comment, &key, nullptr, &text, TRUE)) return true;
    // Both strings are freed when visit returns, so the views it gets are valid only during the
    // call.
    platform::gobj::OwnedString owned_key(key);
    platform::gobj::OwnedString owned_text(text);
    return visit(key, text ? text : "");
}

}  // namespace

bool is_container_key(std::string_view key) {
    for (auto k : kContainerKeys)
        if (k == key) return true;
    return false;
}

std::optional<std::string>& container_field(edit_list::EditListEntry& entry, std::string_view key) {
    if (key == "RECORDER_MACHINE_ID") return entry.recorder_machine_id;
    if (key == "CURRENT_UUID") return entry.current_uuid;
    if (key == "PREVIOUS_UUID") return entry.previous_uuid;
    // Any other key falls through to next_uuid, so callers check is_container_key first.
    return entry.next_uuid;
}

void for_each_extended_comment(const GstTagList* tags,
                               const std::function<bool(std::string_view, std::string_view)>& visit) {
    if (!tags) return;
    const guint n = gst_tag_list_get_tag_size(tags, GST_TAG_EXTENDED_COMMENT);
    for (guint i = 0; i < n; ++i) {
        const GValue* value = gst_tag_list_get_value_index(tags, GST_TAG_EXTENDED_COMMENT, i);
        // Values that are not strings, or are null strings, are skipped.
        if (!value || !G_VALUE_HOLDS_STRING(value) || !g_value_get_string(value)) continue;
        if (!visit_comment(g_value_get_string(value), visit)) return;
    }
}

void for_each_extended_comment(const std::vector<std::string>& comments,
                               const std::function<bool(std::string_view, std::string_view)>& visit) {
    for (const auto& comment : comments)
        if (!visit_comment(comment.c_str(), visit)) return;
}

}  // namespace zyr_player::application::editor::edit_list_tags
