// The state the player shares with its bus watch and its offset handlers, and
// the rules by which the play library's states become reported changes.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "zyr-player-components/src/player/load_error.h"
#include "zyr-player-components/src/player/playback_state.h"
#include "zyr-player-components/src/player/player_message.h"

namespace zyr_player_components::player {

// Everything here is used with SharedPlayerData's lock held, so a state change
// and its message leave in one order.
struct PlayerData {
    std::optional<PlaybackState> state;  // none until the first change
    PlayerSender sender;
    // The loads asked of the play object whose URI_LOADED has not come yet, in
    // order, and the load of the last one that came: the play library posts one
    // URI_LOADED per URI set, on its own thread after the earlier load has
    // stopped, so what its bus reports after it belongs to that load.
    std::deque<LoadId> loads_requested;
    LoadId bus_load = 0;
    // The URIs of those loads, in the same order, and the URI of bus_load: an
    // error names the file it belongs to, not the one asked for since.
    std::deque<std::string> uris_requested;
    std::string bus_uri;
    // The first element error of each load, from the pipeline's own bus.
    std::shared_ptr<FirstElementError> element_errors = std::make_shared<FirstElementError>();

    void send(PlayerMessage message) const {
        if (sender) sender(std::move(message));
    }
};

struct SharedPlayerData {
    explicit SharedPlayerData(PlayerSender sender) : data{std::nullopt, std::move(sender), {}, 0} {}
    std::mutex mutex;
    PlayerData data;
};

// Takes `state`: stores it, logs it and reports the change from the old one.
void set_state(PlayerData& data, PlaybackState state);

// A state from the play library: the first is always taken, a repeated one is
// dropped, and the play library's STOPPED after an error is ignored, so the
// error stays until the view stops the player.
void update_state(PlayerData& data, PlaybackState state);

// The part of a stop request the play library will not report itself: a stop
// while stopped is confirmed with a change from Stopped to Stopped (someone may
// be waiting for it), and a stop after an error leaves Error for Stopped. In
// every other state the play library's own STOPPED follows.
void confirm_stop(PlayerData& data);

}  // namespace zyr_player_components::player
