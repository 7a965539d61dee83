// The playback state as the player reports it, and the play library's states mapped onto it.
#pragma once

#include <gst/play/play.h>

#include <optional>
#include <string>
#include <string_view>

namespace zyr_player_components::player {

// The play library never reports `Error`: the player enters it on an error message.
enum class PlaybackState { Stopped, Paused, Playing, Buffering, Error };

// "Stopped", "Paused", "Playing", "Buffering", "Error".
std::string_view playback_state_name(PlaybackState state);
// "None" or "Some(Playing)": how an optional state appears in the log.
std::string optional_state_name(std::optional<PlaybackState> state);

// The play library's state, or nothing for a value this program does not know.
std::optional<PlaybackState> from_play_state(GstPlayState state);

}  // namespace zyr_player_components::player
