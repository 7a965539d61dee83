/*
 * Turns what the playlist gives a new entry into the entry's starting data; everything not given
 * keeps its default.
 */
#include "zyr-player-components/src/ui/playlist/entry.h"

namespace zyr_player_components::ui::playlist {

PlaylistEntryData PlaylistEntryData::from_init(PlaylistEntryInit init) {
    PlaylistEntryData data;
    // Reads init.uri before the next line moves it, so the URI can serve as short name when none
    // is given.
    data.short_name = init.short_name ? std::move(*init.short_name) : init.uri;
    data.uri = std::move(init.uri);
    data.error = std::move(init.error);
    return data;
}

}  // namespace zyr_player_components::ui::playlist
