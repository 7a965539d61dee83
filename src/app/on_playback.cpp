// App's handlers for transport, audio track, volume, speed and offsets.
#include <algorithm>
#include <charconv>

#include "platform/display/display.h"
#include "platform/log/log.h"
#include "src/app/app.h"

namespace zyr_player::app {

namespace {

namespace playlist_input = zyr_player_components::ui::playlist::playlist_input;
namespace player_input = zyr_player_components::ui::player::player_input;
using platform::display::number;
using zyr_player_components::player::AudioTrack;
using zyr_player_components::player::LoadId;
using zyr_player_components::player::PlaybackState;

// "disable", or the audio stream at that position; text that is no number selects stream 0.
AudioTrack audio_track_from(const std::string& value) {
    if (value == "disable") return AudioTrack::disable();
    int32_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size()) n = 0;
    return AudioTrack::stream_index(n);
}

}  // namespace

void App::on(msg::TogglePlayPause, const Sender&) {
    ZLOG_DEBUG(kTarget, "Play/pause");
    switch (state_) {
        case AppState::Stopped: playlist_.sender().try_send(playlist_input::Start{}); break;
        case AppState::Paused: player_.sender().try_send(player_input::ChangeState{PlaybackState::Playing}); break;
        case AppState::Playing:
        case AppState::Buffering: player_.sender().try_send(player_input::ChangeState{PlaybackState::Paused}); break;
        case AppState::SwitchingToNext:
        case AppState::SwitchingToPrevious:
        case AppState::Error: break;
    }
}

void App::on(msg::Stop, const Sender&) { playlist_.sender().try_send(playlist_input::Stop{}); }

void App::on(msg::Stopped, const Sender& sender) {
    update_audio_track_menu(nullptr, 0);
    if (quit_pending_) sender.input(msg::Quit{});
    if (player_reload_pending_) {
        player_reload_pending_ = false;
        player_.sender().try_send(player_input::ReloadPlayer{});
    }
}

void App::on(msg::Seek m, const Sender&) {
    if (state_ == AppState::Stopped) return;
    position_ = m.seconds;
    player_.sender().try_send(player_input::Seek{m.seconds});
}

void App::on(msg::NextFrame, const Sender& sender) {
    if (state_ == AppState::Paused)
        player_.sender().try_send(player_input::NextFrame{});
    else
        sender.input(msg::TogglePlayPause{});
}

void App::on(msg::SwitchUri m, const Sender& sender) {
    // A file handed out just before the quit was handled would start behind
    // the closing window, and the main loop runs on as long as it plays.
    if (quit_asked()) {
        ZLOG_DEBUG(kTarget, "Quitting: " + m.uri + " is not played");
        return;
    }
    // An error page belongs to the file it was raised for; the new file
    // shows its own, should it fail too.
    sender.input(msg::ShowPlaybackView{});
    // The clock shows the new file's time, none until it has started: the last
    // file's would stand still on screen while the new one is waited for, and on
    // its error page should it never start.
    position_ = 0.0;
    duration_ = 0.0;
    sender.input(msg::ResetSpeed{});
    player_.sender().try_send(player_input::UpdateUri{m.uri});
    player_.sender().try_send(player_input::ChangeState{PlaybackState::Playing});
}

// A press made while a file played may be handled only after playback has
// stopped (the playlist ran off its end, or a stop came first). Stopped, the
// playlist has no current entry and switches to nothing, so no new state would
// ever end the switch: the window stays Stopped, where play/pause still starts.
// A stop that is only the player passing between two files has an entry, and
// the switch then reports its states as any other.
void App::on(msg::Previous, const Sender&) {
    ZLOG_TRACE(kTarget, "Switch to next previous");
    if (state_ != AppState::Stopped) state_ = AppState::SwitchingToPrevious;
    playlist_.sender().try_send(playlist_input::Previous{});
}

void App::on(msg::Next, const Sender&) {
    ZLOG_TRACE(kTarget, "Switch to next file");
    if (state_ != AppState::Stopped) state_ = AppState::SwitchingToNext;
    playlist_.sender().try_send(playlist_input::Next{});
}

void App::on(msg::SwitchAudioTrack m, const Sender&) {
    ZLOG_TRACE(kTarget, "Switch to audio stream " + m.track);
    // A stream index means a stream of the load the submenu was built from.
    const AudioTrack track = audio_track_from(m.track);
    std::optional<LoadId> load;
    if (track.kind == AudioTrack::Kind::Stream) load = audio_tracks_load_;
    player_.sender().try_send(player_input::SwitchAudioTrack{track, load});
}

void App::on(msg::IncreaseVolume, const Sender& sender) {
    sender.input(msg::ChangeVolume{std::min(1.0, std::max(0.0, volume_ + 0.1))});
}

void App::on(msg::DecreaseVolume, const Sender& sender) {
    sender.input(msg::ChangeVolume{std::min(1.0, std::max(0.0, volume_ - 0.1))});
}

void App::on(msg::ResetVolume, const Sender& sender) { sender.input(msg::ChangeVolume{1.0}); }

// What the player reports; ChangeVolume is what the user asks for.
void App::on(msg::SetVolume m, const Sender&) {
    ZLOG_TRACE(kTarget, "volume was set to " + number(m.volume));
    volume_ = m.volume;
}

void App::on(msg::ChangeVolume m, const Sender&) {
    if (m.volume == volume_) return;
    ZLOG_TRACE(kTarget, "change volume to " + number(m.volume));
    player_.sender().try_send(player_input::SetVolume{m.volume});
}

void App::on(msg::IncreaseSpeed, const Sender& sender) {
    sender.input(msg::ChangeSpeed{std::min(10.0, std::max(0.2, speed_ + 0.2))});
}

void App::on(msg::DecreaseSpeed, const Sender& sender) {
    sender.input(msg::ChangeSpeed{std::min(10.0, std::max(0.2, speed_ - 0.2))});
}

void App::on(msg::ResetSpeed, const Sender& sender) { sender.input(msg::ChangeSpeed{1.0}); }

void App::on(msg::SetSpeed m, const Sender&) {
    ZLOG_TRACE(kTarget, "speed was set to " + number(m.speed));
    speed_ = m.speed;
}

void App::on(msg::ChangeSpeed m, const Sender&) {
    if (m.speed == speed_) return;
    ZLOG_TRACE(kTarget, "change speed to " + number(m.speed));
    player_.sender().try_send(player_input::SetSpeed{m.speed});
}

void App::on(msg::SetAudioVideoOffset m, const Sender&) {
    if (m.offset == video_offsets_.model().audio_video_offset()) return;
    player_.sender().try_send(player_input::SetAudioVideoOffset{m.offset});
}

void App::on(msg::SetSubtitleVideoOffset m, const Sender&) {
    if (m.offset == video_offsets_.model().subtitle_video_offset()) return;
    player_.sender().try_send(player_input::SetSubtitleVideoOffset{m.offset});
}

}  // namespace zyr_player::app
