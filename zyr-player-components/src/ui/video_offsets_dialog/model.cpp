#include "zyr-player-components/src/ui/video_offsets_dialog/model.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/log/log.h"

namespace zyr_player_components::ui::video_offsets_dialog {

namespace {

constexpr const char* kTarget = "zyr_player_components::ui::video_offsets_dialog";

std::string debug_form(const VideoOffsetsComponentInput& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, video_offsets_input::SetAudioVideoOffset>)
                return "SetAudioVideoOffset(" + std::to_string(m.offset) + ")";
            else if constexpr (std::is_same_v<M, video_offsets_input::SetSubtitleVideoOffset>)
                return "SetSubtitleVideoOffset(" + std::to_string(m.offset) + ")";
            else if (const auto* a = std::get_if<video_offsets_private::AudioVideoOffsetChanged>(&m.message))
                return "PrivateMessage(AudioVideoOffsetChanged(" + std::to_string(a->offset) + "))";
            else
                return "PrivateMessage(SubtitleVideoOffsetChanged(" +
                       std::to_string(std::get<video_offsets_private::SubtitleVideoOffsetChanged>(m.message).offset) +
                       "))";
        },
        message);
}

}  // namespace

double nanoseconds_to_milliseconds(std::int64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1'000'000.0;
}

std::int64_t milliseconds_to_nanoseconds(double milliseconds) {
    const double ns = std::trunc(milliseconds * 1'000'000.0);
    if (std::isnan(ns)) return 0;
    // 2^63 is the first double past the range; everything below it converts exactly.
    if (ns >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (ns < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ns);
}

void VideoOffsetsComponentModel::update(VideoOffsetsComponentInput message,
                                        const ComponentSender<VideoOffsetsComponentModel>& sender) {
    ZLOG_DEBUG(kTarget, debug_form(message));
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, video_offsets_input::SetAudioVideoOffset>) {
                audio_video_offset_ = m.offset;
            } else if constexpr (std::is_same_v<M, video_offsets_input::SetSubtitleVideoOffset>) {
                subtitle_video_offset_ = m.offset;
            } else if (const auto* a = std::get_if<video_offsets_private::AudioVideoOffsetChanged>(&m.message)) {
                // The model follows the player, not the spin button: it changes
                // when the player confirms the offset.
                sender.output(video_offsets_output::AudioVideoOffsetChanged{a->offset});
            } else {
                sender.output(video_offsets_output::SubtitleVideoOffsetChanged{
                    std::get<video_offsets_private::SubtitleVideoOffsetChanged>(m.message).offset});
            }
        },
        message);
}

}  // namespace zyr_player_components::ui::video_offsets_dialog
