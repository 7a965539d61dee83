// Applying the answer of a metadata fetch to an entry: duration, recording
// date, error text, and a text tree of everything discovered for the trace log.
#pragma once

#include <gst/pbutils/pbutils.h>

#include <string>

#include "platform/error/error.h"
#include "platform/text_tree/text_tree.h"
#include "zyr-player-components/src/ui/playlist/entry.h"

namespace zyr_player_components::ui::playlist {

// Hours without leading zeros, minutes and seconds with two digits, no
// fraction: 3,725.5 s gives "1:02:05".
std::string format_duration(GstClockTime duration);

// Applies a discovery result (whatever its result code) or an error; the
// caller then reports the entry as updated. The entry keeps no reference to
// `info`, only its DiscoveredMedia.
void apply_discovery(PlaylistEntryData& data, GstDiscovererInfo* info);
void apply_error(PlaylistEntryData& data, platform::Error error);

// "URI: ..." with the liveness, seekability, duration, table of contents,
// streams and tags of a successful result, or the reason of a failed one.
platform::text_tree::Node discovery_tree(GstDiscovererInfo* info);

}  // namespace zyr_player_components::ui::playlist
