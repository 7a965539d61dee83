// The "KEY=value" entries of GStreamer's extended comments that a recorder
// writes into its files, as the edit list reads them.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/application/editor/edit_list.h"

namespace zyr_player::application::editor::edit_list_tags {

inline constexpr const char* kGeometry = "GEOMETRY";
inline constexpr const char* kSourceId = "SOURCE_ID";

// "RECORDER_MACHINE_ID", "CURRENT_UUID", "PREVIOUS_UUID" or "NEXT_UUID".
bool is_container_key(std::string_view key);
// The field of an entry that a container key fills.
std::optional<std::string>& container_field(edit_list::EditListEntry& entry, std::string_view key);

// Calls `visit(key, value)` for every "KEY=value" entry of the list's extended
// comments, in order, and stops early when it returns false. Entries without a
// key carry nothing of ours and are skipped.
void for_each_extended_comment(const GstTagList* tags,
                               const std::function<bool(std::string_view, std::string_view)>& visit);
// The same over extended comments as the tags held them.
void for_each_extended_comment(const std::vector<std::string>& comments,
                               const std::function<bool(std::string_view, std::string_view)>& visit);

}  // namespace zyr_player::application::editor::edit_list_tags
