// A small preferences window in which the user shifts the audio track and the
// subtitles against the video by up to 1.5 seconds either way. It shows the
// offsets the player uses and reports the user's changes; it applies nothing itself.
#pragma once

#include <adwaita.h>

#include <cstdint>
#include <variant>

#include "platform/component/component.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"

namespace zyr_player_components::ui::video_offsets_dialog {

using platform::component::ComponentSender;
using platform::gobj::Ref;
using platform::gobj::SignalConnection;

// The bounds of both spin buttons, in milliseconds.
inline constexpr double kMinOffsetMilliseconds = -1500.0;
inline constexpr double kMaxOffsetMilliseconds = 1500.0;

// The spin buttons' unit from the player's: 250000000 ns read 250 ms.
double nanoseconds_to_milliseconds(std::int64_t nanoseconds);
// Back, truncated towards zero; not a number gives 0, and values beyond the
// signed 64-bit range give its nearest end.
std::int64_t milliseconds_to_nanoseconds(double milliseconds);

namespace video_offsets_private {
struct AudioVideoOffsetChanged {
    std::int64_t offset;
};
struct SubtitleVideoOffsetChanged {
    std::int64_t offset;
};
}  // namespace video_offsets_private
using VideoOffsetsPrivateMessage =
    std::variant<video_offsets_private::AudioVideoOffsetChanged, video_offsets_private::SubtitleVideoOffsetChanged>;

namespace video_offsets_input {
struct SetAudioVideoOffset {
    std::int64_t offset;
};
struct SetSubtitleVideoOffset {
    std::int64_t offset;
};
struct PrivateMessage {
    VideoOffsetsPrivateMessage message;
};
}  // namespace video_offsets_input
using VideoOffsetsComponentInput =
    std::variant<video_offsets_input::SetAudioVideoOffset, video_offsets_input::SetSubtitleVideoOffset,
                 video_offsets_input::PrivateMessage>;

namespace video_offsets_output {
struct AudioVideoOffsetChanged {
    std::int64_t offset;
};
struct SubtitleVideoOffsetChanged {
    std::int64_t offset;
};
}  // namespace video_offsets_output
using VideoOffsetsComponentOutput =
    std::variant<video_offsets_output::AudioVideoOffsetChanged, video_offsets_output::SubtitleVideoOffsetChanged>;

// The launch payload: both offsets in nanoseconds.
struct VideoOffsetsInit {
    std::int64_t audio_video_offset = 0;
    std::int64_t subtitle_video_offset = 0;
};

class VideoOffsetsComponentModel {
public:
    using Init = VideoOffsetsInit;
    using Input = VideoOffsetsComponentInput;
    using Output = VideoOffsetsComponentOutput;
    using Root = AdwPreferencesWindow;

    static AdwPreferencesWindow* init_root();
    VideoOffsetsComponentModel(VideoOffsetsInit init, AdwPreferencesWindow* window,
                               const ComponentSender<VideoOffsetsComponentModel>& sender);
    void update(VideoOffsetsComponentInput message, const ComponentSender<VideoOffsetsComponentModel>& sender);
    void view();

    std::int64_t audio_video_offset() const { return audio_video_offset_; }
    std::int64_t subtitle_video_offset() const { return subtitle_video_offset_; }
    GtkSpinButton* audio_spin_button() const { return audio_spin_.get(); }
    GtkSpinButton* subtitle_spin_button() const { return subtitle_spin_.get(); }

private:
    std::int64_t audio_video_offset_;
    std::int64_t subtitle_video_offset_;

    Ref<GtkSpinButton> audio_spin_;
    SignalConnection audio_changed_;
    Ref<GtkSpinButton> subtitle_spin_;
    SignalConnection subtitle_changed_;
};

}  // namespace zyr_player_components::ui::video_offsets_dialog
