/*
 * Gives each PlayerMessage alternative the name the logs show, picked by the variant's index.
 */
#include "zyr-player-components/src/player/player_message.h"

namespace zyr_player_components::player {

std::string_view player_message_name(const PlayerMessage& message) {
    // The names must follow the order of the variant's alternatives in player_message.h. The
    // static_assert below checks only their count, so two names swapped would still compile.
    static constexpr std::string_view names[] = {"MediaInfoUpdated",
                                                 "PositionUpdated",
                                                 "DurationChanged",
                                                 "SeekDone",
                                                 "EndOfStream",
                                                 "StateChanged",
                                                 "VideoDimensionsChanged",
                                                 "VolumeChanged",
                                                 "AudioVideoOffsetChanged",
                                                 "SubtitleVideoOffsetChanged",
                                                 "Warning",
                                                 "Error"};
    static_assert(std::size(names) == std::variant_size_v<PlayerMessage>);
    return names[message.index()];
}

}  // namespace zyr_player_components::player
