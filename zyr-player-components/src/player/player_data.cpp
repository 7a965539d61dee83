/*
 * Keeps the reported playback state and sends a StateChanged for every stored state, tagged with
 * the load the bus is on. Callers hold SharedPlayerData's lock, so the order of changes matches
 * the order of messages.
 */
#include "zyr-player-components/src/player/player_data.h"

#include <string>

#include "platform/log/log.h"

namespace zyr_player_components::player {

namespace {
constexpr const char* log_target = "zyr_player_components::player";

std::string name_of(PlaybackState state) { return std::string(playback_state_name(state)); }
}  // namespace

void set_state(PlayerData& data, PlaybackState state) {
    const std::optional<PlaybackState> old_state = data.state;
    data.state = state;
    ZLOG_TRACE(log_target, "player state changed from " + optional_state_name(old_state) + " to " + name_of(state));
    // The message carries bus_load, so the stop of an earlier load is reported under that load's
    // number, not the latest one asked for.
    data.send(player_message::StateChanged{old_state, state, data.bus_load});
}

void update_state(PlayerData& data, PlaybackState state) {
    // With no state yet, any state is taken, Stopped included.
    if (!data.state) {
        set_state(data, state);
        return;
    }
    const PlaybackState current = *data.state;
    if (current == state) return;
    // STOPPED after Error is dropped, so Error lasts until confirm_stop clears it.
    if (current == PlaybackState::Error && state == PlaybackState::Stopped) {
        ZLOG_TRACE(log_target, "Ignore player state change from " + name_of(current) + " to " + name_of(state));
        return;
    }
    set_state(data, state);
}

void confirm_stop(PlayerData& data) {
    // Before the first state change, a stop reports nothing.
    if (!data.state) return;
    switch (*data.state) {
        // Stopped to Stopped is sent on purpose, a change that update_state would drop as a
        // repeat.
        case PlaybackState::Stopped: set_state(data, PlaybackState::Stopped); break;
        case PlaybackState::Error:
            ZLOG_TRACE(log_target, "Explicitly change player state from " + name_of(PlaybackState::Error) + " to " +
                                       name_of(PlaybackState::Stopped));
            set_state(data, PlaybackState::Stopped);
            break;
        case PlaybackState::Paused:
        case PlaybackState::Playing:
        case PlaybackState::Buffering: break;
    }
}

}  // namespace zyr_player_components::player
