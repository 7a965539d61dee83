/*
 * Names the playback states for the log and maps the play library's four states onto the player's
 * own. Error has no counterpart in the play library.
 */
#include "zyr-player-components/src/player/playback_state.h"

namespace zyr_player_components::player {

std::string_view playback_state_name(PlaybackState state) {
    switch (state) {
        case PlaybackState::Stopped: return "Stopped";
        case PlaybackState::Paused: return "Paused";
        case PlaybackState::Playing: return "Playing";
        case PlaybackState::Buffering: return "Buffering";
        case PlaybackState::Error: return "Error";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "Unknown";
}

std::string optional_state_name(std::optional<PlaybackState> state) {
    if (!state) return "None";
    return "Some(" + std::string(playback_state_name(*state)) + ")";
}

std::optional<PlaybackState> from_play_state(GstPlayState state) {
    switch (state) {
        case GST_PLAY_STATE_STOPPED: return PlaybackState::Stopped;
        case GST_PLAY_STATE_BUFFERING: return PlaybackState::Buffering;
        case GST_PLAY_STATE_PAUSED: return PlaybackState::Paused;
        case GST_PLAY_STATE_PLAYING: return PlaybackState::Playing;
    }
    // Any GstPlayState not listed above gives nothing, and handle_play_message then leaves the
    // state alone.
    return std::nullopt;
}

}  // namespace zyr_player_components::player
