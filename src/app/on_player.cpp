// App's handlers for the player view's events, the playback page and the
// pipeline dump.
#include <ctime>

#include "platform/log/log.h"
#include "src/app/app.h"
#include "src/localization/localization.h"

namespace zyr_player::app {

namespace {

namespace playlist_input = zyr_player_components::ui::playlist::playlist_input;
namespace player_input = zyr_player_components::ui::player::player_input;
namespace video_offsets_input = zyr_player_components::ui::video_offsets_dialog::video_offsets_input;
using zyr_player_components::player::optional_state_name;
using zyr_player_components::player::playback_state_name;
using zyr_player_components::player::PlaybackState;
using zyr_player_components::ui::message_dialog::MessageDialogType;
using zyr_player_components::ui::message_dialog::message_dialog_input::Message;

// Formats the current local time with strftime; the pipeline dump is named with it to the second.
std::string local_time(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &tm);
    return buffer;
}

}  // namespace

// A missing title falls back to the URI, and a missing URI to nothing after the dash; without
// media info the bare name is used.
std::string update_window_title(GstPlayMediaInfo* info) {
    if (!info) return "ZYR Player";
    const char* title = gst_play_media_info_get_title(info);
    const char* uri = gst_play_media_info_get_uri(info);
    return std::string("ZYR Player - ") + (title ? title : (uri ? uri : ""));
}

void App::dump_pipeline() {
    // Two dumps within the same second get the same name.
    player_.sender().try_send(player_input::DumpPipeline{local_time("zyr_player_%Y-%m-%d_%H_%M_%S")});
}

void App::on(msg::DumpPipeline, const Sender&) {
    ZLOG_DEBUG(kTarget, "Dump pipeline");
    dump_pipeline();
    // The toast appears as soon as the request is queued, without waiting for the player to
    // answer.
    adw_toast_overlay_add_toast(widgets_.toast_overlay.get(),
                                adw_toast_new(localization::tr("dumped-pipeline").c_str()));
}

// The submenu is rebuilt only when its track list changed, and remembers the load for
// SwitchAudioTrack.
void App::on(msg::PlayerMediaInfoUpdated m, const Sender&) { update_audio_track_menu(m.info.get(), m.load); }

void App::on(msg::ShowPlaybackView, const Sender&) {
    gtk_stack_set_visible_child(widgets_.main_stack.get(), GTK_WIDGET(widgets_.playback_page.get()));
}

void App::on(msg::PlaybackError m, const Sender&) {
    // The error text is escaped so characters such as < or & show as text on the status page.
    char* escaped = g_markup_escape_text(m.error.full().c_str(), -1);
    adw_status_page_set_description(widgets_.error_page.get(), escaped);
    g_free(escaped);
    gtk_stack_set_visible_child(widgets_.main_stack.get(), GTK_WIDGET(widgets_.error_page.get()));
}

void App::on(child::PlayerInitialized m, const Sender& sender) {
    if (m.error) {
        const std::string report = m.error->full();
        ZLOG_ERROR(kTarget, report);
        // The fatal dialog gets no informative text, only the full report.
        message_dialog_.sender().try_send(Message{MessageDialogType::Fatal, std::nullopt, report});
    } else {
        sender.input(msg::PlayerInitialized{});
    }
}

void App::on(child::PlayerMediaInfoUpdated m, const Sender& sender) {
    // The title is set before forwarding, as the info is moved into the message.
    title_ = update_window_title(m.info.get());
    sender.input(msg::PlayerMediaInfoUpdated{std::move(m.info), m.load});
}

void App::on(child::PlayerDurationChanged m, const Sender&) { duration_ = m.seconds; }

void App::on(child::PlayerPositionUpdated m, const Sender&) { position_ = m.seconds; }

void App::on(child::PlayerSeekDone, const Sender&) { ZLOG_DEBUG(kTarget, "player seek done"); }

void App::on(child::PlayerEndOfStream m, const Sender& sender) {
    ZLOG_DEBUG(kTarget, "player end of stream : " + m.uri);
    sender.input(msg::Next{});
}

// Stopped also clears the title and clock and tells the playlist; Playing tells the playlist; the
// other states only set state_.
void App::on(child::PlayerStateChanged change, const Sender& sender) {
    ZLOG_DEBUG(kTarget, "playback state changed from " + optional_state_name(change.previous) + " to " +
                            std::string(playback_state_name(change.state)));
    // Sent before the new state is applied, so leaving an error shows the playback page whatever
    // state follows.
    if (change.previous == PlaybackState::Error) sender.input(msg::ShowPlaybackView{});
    switch (change.state) {
        case PlaybackState::Stopped:
            state_ = AppState::Stopped;
            title_ = update_window_title(nullptr);
            position_ = 0.0;
            duration_ = 0.0;
            playlist_.sender().try_send(playlist_input::PlayerStopped{});
            break;
        case PlaybackState::Paused: state_ = AppState::Paused; break;
        case PlaybackState::Playing:
            state_ = AppState::Playing;
            playlist_.sender().try_send(playlist_input::PlayerPlaying{});
            break;
        case PlaybackState::Buffering: state_ = AppState::Buffering; break;
        case PlaybackState::Error: state_ = AppState::Error; break;
    }
}

void App::on(child::PlayerVolumeChanged m, const Sender& sender) { sender.input(msg::SetVolume{m.volume}); }

void App::on(child::PlayerSpeedChanged m, const Sender& sender) { sender.input(msg::SetSpeed{m.speed}); }

void App::on(child::PlayerAudioVideoOffsetChanged m, const Sender& sender) {
    // The audio offset goes both to App's own handler and to the dialog.
    sender.input(msg::SetAudioVideoOffset{m.offset});
    video_offsets_.sender().try_send(video_offsets_input::SetAudioVideoOffset{m.offset});
}

// Unlike the audio offset, only the dialog is told.
void App::on(child::PlayerSubtitleVideoOffsetChanged m, const Sender&) {
    video_offsets_.sender().try_send(video_offsets_input::SetSubtitleVideoOffset{m.offset});
}

void App::on(child::PlayerWarning m, const Sender&) {
    ZLOG_WARN(kTarget, "Internal player warning: " + m.error.full());
}

void App::on(child::PlayerAwaiting m, const Sender&) { player_waits_ = m.waiting; }

void App::on(child::PlayerError m, const Sender& sender) {
    ZLOG_ERROR(kTarget, "Internal player error: " + m.error.full());
    // Moved on so the error page shows the player's full message.
    sender.input(msg::PlaybackError{std::move(m.error)});
}

}  // namespace zyr_player::app
