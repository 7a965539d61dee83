// What App asks of its player view. Kept as App's own messages so every
// handler names the request the same way whether or not the view is built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "zyr-player-components/src/player/player_message.h"

namespace zyr_player::app {

namespace player_request {
using zyr_player_components::player::AudioTrack;
using zyr_player_components::player::PlaybackState;
struct UpdateUri {
    std::string uri;
};
struct ChangeState {
    PlaybackState state;
};
struct SwitchAudioTrack {
    AudioTrack track;
};
struct Seek {
    double seconds;
};
struct NextFrame {};
struct SetVolume {
    double volume;
};
struct SetSpeed {
    double speed;
};
struct DumpPipeline {
    std::string name;
};
struct SetAudioVideoOffset {
    int64_t offset;
};
struct SetSubtitleVideoOffset {
    int64_t offset;
};
struct SetOverlayVisible {
    bool visible;
};
struct RequestOverlayRedraw {};
struct ReloadPlayer {};
}  // namespace player_request

using PlayerRequest =
    std::variant<player_request::UpdateUri, player_request::ChangeState, player_request::SwitchAudioTrack,
                 player_request::Seek, player_request::NextFrame, player_request::SetVolume, player_request::SetSpeed,
                 player_request::DumpPipeline, player_request::SetAudioVideoOffset,
                 player_request::SetSubtitleVideoOffset, player_request::SetOverlayVisible,
                 player_request::RequestOverlayRedraw, player_request::ReloadPlayer>;

}  // namespace zyr_player::app
