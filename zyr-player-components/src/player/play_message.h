// One message of the play library's bus, turned into what the player reports.
#pragma once

#include <gst/gst.h>
#include <gst/play/play.h>

#include "zyr-player-components/src/player/player_data.h"

namespace zyr_player_components::player {

// Handles `message` with `data` locked by the caller. Messages the play library
// does not recognise as its own, and those the player has no use for (URI
// loaded, buffering percentage, mute), change nothing.
void handle_play_message(PlayerData& data, GstPlay* play, GstMessage* message);

}  // namespace zyr_player_components::player
