/*
 * Converts offsets between the player's nanoseconds and the spin buttons' milliseconds, and runs
 * the dialog's update step. update logs each message in a readable form, then handles it in one of
 * two ways. An offset sent in from outside with SetAudioVideoOffset or SetSubtitleVideoOffset is
 * stored. A private message raised by a spin button is forwarded as an output and changes nothing
 * stored. The stored offsets therefore move only when the player reports them, and view() shows
 * those.
 */
#include "zyr-player-components/src/ui/video_offsets_dialog/model.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/component/overloaded.h"
#include "platform/log/log.h"

namespace zyr_player_components::ui::video_offsets_dialog {

namespace {

// Log target for the debug line that update writes for every message.
constexpr const char* kTarget = "zyr_player_components::ui::video_offsets_dialog";
using platform::component::Overloaded;

// "SetAudioVideoOffset(100)", "PrivateMessage(SubtitleVideoOffsetChanged(-5))".
std::string debug_form(const VideoOffsetsComponentInput& message) {
    // Formats one call, e.g. call("SetAudioVideoOffset", 100) gives "SetAudioVideoOffset(100)".
    const auto call = [](std::string_view name, std::int64_t offset) {
        return std::string(name) + "(" + std::to_string(offset) + ")";
    };
    return std::visit(
        Overloaded{
            [&](const video_offsets_input::SetAudioVideoOffset& m) { return call("SetAudioVideoOffset", m.offset); },
            [&](const video_offsets_input::SetSubtitleVideoOffset& m) {
                return call("SetSubtitleVideoOffset", m.offset);
            },
            [&](const video_offsets_input::PrivateMessage& m) {
                // The inner variant is visited on its own and its text wrapped, giving
                // "PrivateMessage(AudioVideoOffsetChanged(-5))".
                return "PrivateMessage(" +
                       std::visit(Overloaded{
                                      [&](const video_offsets_private::AudioVideoOffsetChanged& p) {
                                          return call("AudioVideoOffsetChanged", p.offset);
                                      },
                                      [&](const video_offsets_private::SubtitleVideoOffsetChanged& p) {
                                          return call("SubtitleVideoOffsetChanged", p.offset);
                                      },
                                  },
                                  m.message) +
                       ")";
            },
        },
        message);
}

}  // namespace

// A plain division: 250000000 ns gives 250.0 and -1500000 gives -1.5. Magnitudes above 2^53 ns are
// no longer exact as a double.
double nanoseconds_to_milliseconds(std::int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 1'000'000.0; }

std::int64_t milliseconds_to_nanoseconds(double milliseconds) {
    // Truncation goes towards zero, so 1.9999999 ms gives 1999999.9 and then 1999999 ns. A NaN
    // input stays NaN here. An infinite one stays infinite and is caught by the range checks.
    const double ns = std::trunc(milliseconds * 1'000'000.0);
    if (std::isnan(ns)) return 0;
    // 2^63 is the first double past the range; everything below it converts exactly.
    if (ns >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    // -2^63 is exactly the int64 minimum, so only values strictly below it are clamped, whereas
    // 2^63 itself is already out of range.
    if (ns < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    // The value is now within int64, so the conversion is defined.
    return static_cast<std::int64_t>(ns);
}

void VideoOffsetsComponentModel::update(VideoOffsetsComponentInput message,
                                        const ComponentSender<VideoOffsetsComponentModel>& sender) {
    ZLOG_DEBUG(kTarget, debug_form(message));
    // The input is visited by reference, and each alternative has exactly one handler.
    std::visit(Overloaded{
                   [&](video_offsets_input::SetAudioVideoOffset& m) { audio_video_offset_ = m.offset; },
                   [&](video_offsets_input::SetSubtitleVideoOffset& m) { subtitle_video_offset_ = m.offset; },
                   // The model follows the player, not the spin button: it changes
                   // when the player confirms the offset.
                   [&](video_offsets_input::PrivateMessage& m) {
                       std::visit(Overloaded{
                                      [&](video_offsets_private::AudioVideoOffsetChanged& p) {
                                          // The spin button's value goes out in nanoseconds, while
                                          // audio_video_offset_ keeps its old value until a
                                          // SetAudioVideoOffset comes back.
                                          sender.output(video_offsets_output::AudioVideoOffsetChanged{p.offset});
                                      },
                                      [&](video_offsets_private::SubtitleVideoOffsetChanged& p) {
                                          sender.output(video_offsets_output::SubtitleVideoOffsetChanged{p.offset});
                                      },
                                  },
                                  m.message);
                   },
               },
               message);
}

}  // namespace zyr_player_components::ui::video_offsets_dialog
