// What the player engine is built from and what it reports to its component.
#pragma once

#include <gst/gst.h>
#include <gst/play/play.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/error/error.h"
#include "platform/gobj/ref.h"
#include "zyr-player-components/src/player/playback_state.h"

namespace zyr_player_components::player {

// The audio track choice of the view's `SwitchAudioTrack`.
struct AudioTrack {
    enum class Kind { Enable, Disable, Stream };
    Kind kind = Kind::Enable;
    std::int32_t stream = 0;  // the audio stream index, for Kind::Stream

    static AudioTrack enable() { return {Kind::Enable, 0}; }
    static AudioTrack disable() { return {Kind::Disable, 0}; }
    static AudioTrack stream_index(std::int32_t index) { return {Kind::Stream, index}; }
    friend bool operator==(const AudioTrack&, const AudioTrack&) = default;
};

struct PlayerConfig {
    // Makes the pipeline's "video-stream-combiner" (the stream compositor, when
    // start-up found it). Each engine makes one of its own: an element belongs
    // to one pipeline, and a pipeline whose stop hung never gives it back.
    platform::gobj::Ref<GstElementFactory> video_stream_combiner;
    std::int64_t audio_video_offset = 0;     // nanoseconds
    std::int64_t subtitle_video_offset = 0;  // nanoseconds
    bool accurate_seek = false;
};

// Which of the engine's loads a report belongs to: the number the caller gave
// `Player::set_uri`; 0 before the first load.
using LoadId = std::uint64_t;

namespace player_message {
struct MediaInfoUpdated {
    platform::gobj::Ref<GstPlayMediaInfo> info;
    LoadId load = 0;  // the load the information describes
};
struct PositionUpdated {
    double seconds;
};
struct DurationChanged {
    double seconds;
};
struct SeekDone {};
struct EndOfStream {
    std::string uri;
};
struct StateChanged {
    std::optional<PlaybackState> old_state;  // none before the first change
    PlaybackState new_state;
    LoadId load = 0;  // the load the bus reported it for (an earlier one's stop comes first)
};
struct VideoDimensionsChanged {
    std::int32_t width;
    std::int32_t height;
};
struct VolumeChanged {
    double volume;
};
struct AudioVideoOffsetChanged {
    std::int64_t offset;  // nanoseconds
};
struct SubtitleVideoOffsetChanged {
    std::int64_t offset;  // nanoseconds
};
struct Warning {
    platform::Error error;
};
struct Error {
    platform::Error error;
    LoadId load = 0;  // the load it failed (an earlier one's may come after the next is asked)
};
}  // namespace player_message

using PlayerMessage =
    std::variant<player_message::MediaInfoUpdated, player_message::PositionUpdated, player_message::DurationChanged,
                 player_message::SeekDone, player_message::EndOfStream, player_message::StateChanged,
                 player_message::VideoDimensionsChanged, player_message::VolumeChanged,
                 player_message::AudioVideoOffsetChanged, player_message::SubtitleVideoOffsetChanged,
                 player_message::Warning, player_message::Error>;

// The variant's name, as logs show it ("PositionUpdated").
std::string_view player_message_name(const PlayerMessage& message);

// Hands a message to the component's command channel; a component that is gone drops it silently.
using PlayerSender = std::function<void(PlayerMessage)>;

}  // namespace zyr_player_components::player
