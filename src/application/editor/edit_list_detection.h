// The short parse of a local recording that reads the tags media discovery
// did not report: discovery stops reading as soon as it knows the streams,
// while a recorder may write its tags anywhere in the file.
#pragma once

#include <string>

#include "platform/error/error.h"
#include "src/application/editor/edit_list.h"

namespace zyr_player::application::editor::edit_list_detection {

// Parses the file at `path` until every stream could play (or it ends, fails,
// or stays silent for 2 s) and fills what `entry` lacks: its identifiers, and
// each stream's "SOURCE_ID" and "GEOMETRY". Blocks the calling thread; the
// pipeline is back in NULL when it returns.
platform::Status detect(edit_list::EditListEntry& entry, const std::string& path);

}  // namespace zyr_player::application::editor::edit_list_detection
