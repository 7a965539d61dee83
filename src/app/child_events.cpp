// App::update_cmd: the events of App's children. Most are answered by queueing
// an AppMsg, so each user-visible reaction has one handler in update.cpp.
#include "platform/log/log.h"
#include "src/app/app.h"

namespace zyr_player::app {

namespace {

// Log target for this file's messages.
constexpr const char* kTarget = "zyr_player::app";
namespace playlist_input = zyr_player_components::ui::playlist::playlist_input;
namespace player_input = zyr_player_components::ui::player::player_input;
namespace video_offsets_input = zyr_player_components::ui::video_offsets_dialog::video_offsets_input;
using zyr_player_components::player::optional_state_name;
using zyr_player_components::player::PlaybackState;
using zyr_player_components::player::playback_state_name;
using zyr_player_components::ui::message_dialog::MessageDialogType;
using zyr_player_components::ui::message_dialog::message_dialog_input::Message;
using zyr_player_components::ui::playlist::PlaylistChange;
using zyr_player_components::ui::playlist::PlaylistState;

}  // namespace

std::string update_window_title(GstPlayMediaInfo* info) {
    if (!info) return "ZYR Player";
    const char* title = gst_play_media_info_get_title(info);
    const char* uri = gst_play_media_info_get_uri(info);
    return std::string("ZYR Player - ") + (title ? title : (uri ? uri : ""));
}

void App::on_player_state(const child::PlayerStateChanged& change, const ComponentSender<App>& sender) {
    ZLOG_DEBUG(kTarget, "playback state changed from " + optional_state_name(change.previous) + " to " +
                            std::string(playback_state_name(change.state)));
    // Leaving the error state queues a return to the playback view, whatever the new state is.
    // Being queued, it is handled after this call and update_cmd have finished.
    if (change.previous == PlaybackState::Error) sender.input(msg::ShowPlaybackView{});
    switch (change.state) {
        // A stop clears the title and the shown position and duration, and tells the playlist that
        // the player stopped.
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
            // The playlist hears only about Stopped and Playing; paused, buffering and error
            // states change the app state alone.
            playlist_.sender().try_send(playlist_input::PlayerPlaying{});
            break;
        case PlaybackState::Buffering: state_ = AppState::Buffering; break;
        case PlaybackState::Error: state_ = AppState::Error; break;
    }
}

// Each child event is handled by one branch of the visitor below. Whatever the branch did, the
// actions' enabled states are then recomputed from state_ and the view is refreshed once. A branch
// that changes state_, title_, position_ or duration_ therefore needs neither step itself, and
// event types with no branch still get both.
void App::update_cmd(AppChildMsg message, const ComponentSender<App>& sender) {
    ZLOG_DEBUG(kTarget, "App child message: " + std::string(app_child_msg_name(message)));
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, child::PlayerInitialized>) {
                // The player could not start. The report is logged and shown in a fatal message
                // dialog, and no AppMsg is queued, so only success reaches msg::PlayerInitialized.
                if (m.error) {
                    const std::string report = m.error->full();
                    ZLOG_ERROR(kTarget, report);
                    message_dialog_.sender().try_send(Message{MessageDialogType::Fatal, std::nullopt, report});
                } else {
                    sender.input(msg::PlayerInitialized{});
                }
            } else if constexpr (std::is_same_v<M, child::PlayerMediaInfoUpdated>) {
                // The title is computed before the info is moved into the queued message, because
                // the move leaves m.info empty.
                title_ = update_window_title(m.info.get());
                sender.input(msg::PlayerMediaInfoUpdated{std::move(m.info)});
            } else if constexpr (std::is_same_v<M, child::PlayerDurationChanged>) {
                // Duration and position are only stored; the view refresh at the end of update_cmd
                // shows them.
                duration_ = m.seconds;
            } else if constexpr (std::is_same_v<M, child::PlayerPositionUpdated>) {
                position_ = m.seconds;
            } else if constexpr (std::is_same_v<M, child::PlayerSeekDone>) {
                ZLOG_DEBUG(kTarget, "player seek done");
            } else if constexpr (std::is_same_v<M, child::PlayerEndOfStream>) {
                ZLOG_DEBUG(kTarget, "player end of stream : " + m.uri);
                // The end of a stream is treated like a request for the next item.
                sender.input(msg::Next{});
            } else if constexpr (std::is_same_v<M, child::PlayerStateChanged>) {
                on_player_state(m, sender);
            } else if constexpr (std::is_same_v<M, child::PlayerVolumeChanged>) {
                // Volume and speed reported by the player are passed on as the SetVolume and
                // SetSpeed messages, leaving their handling to update.cpp.
                sender.input(msg::SetVolume{m.volume});
            } else if constexpr (std::is_same_v<M, child::PlayerSpeedChanged>) {
                sender.input(msg::SetSpeed{m.speed});
            } else if constexpr (std::is_same_v<M, child::PlayerAudioVideoOffsetChanged>) {
                // An audio offset from the player goes both to update.cpp and to the offsets
                // dialog, so the dialog shows the value now in use. The subtitle offset below only
                // updates the dialog.
                sender.input(msg::SetAudioVideoOffset{m.offset});
                video_offsets_.sender().try_send(video_offsets_input::SetAudioVideoOffset{m.offset});
            } else if constexpr (std::is_same_v<M, child::PlayerSubtitleVideoOffsetChanged>) {
                video_offsets_.sender().try_send(video_offsets_input::SetSubtitleVideoOffset{m.offset});
            } else if constexpr (std::is_same_v<M, child::PlayerWarning>) {
                ZLOG_WARN(kTarget, "Internal player warning: " + m.error.full());
            } else if constexpr (std::is_same_v<M, child::PlayerError>) {
                // Warnings are only logged, while errors are also queued as PlaybackError, moving
                // the error into the message.
                ZLOG_ERROR(kTarget, "Internal player error: " + m.error.full());
                sender.input(msg::PlaybackError{std::move(m.error)});
            } else if constexpr (std::is_same_v<M, child::PlaylistChanged>) {
                // The editor, whose points follow the playlist, is not built yet.
                ZLOG_DEBUG(kTarget, "Playlist changed: " +
                                        std::string(zyr_player_components::ui::playlist::playlist_change_name(m.change)));
            } else if constexpr (std::is_same_v<M, child::PlaylistSwitchUri>) {
                sender.input(msg::SwitchUri{std::move(m.uri)});
            } else if constexpr (std::is_same_v<M, child::PlaylistEndOfPlaylist>) {
                sender.input(msg::Stop{});
            } else if constexpr (std::is_same_v<M, child::PlaylistStateChanged>) {
                // A stop takes two playlist reports. On Stopping, the editor is hidden and the
                // player is told to stop. Once the playlist reports Stopped, msg::Stopped is
                // queued. Any other playlist state does nothing here.
                if (m.state == PlaylistState::Stopped) {
                    sender.input(msg::Stopped{});
                } else if (m.state == PlaylistState::Stopping) {
                    sender.input(msg::EditorShow{false});
                    player_.sender().try_send(player_input::ChangeState{PlaybackState::Stopped});
                }
            } else if constexpr (std::is_same_v<M, child::PlaylistFileChooserRequest>) {
                sender.input(msg::FileChooserRequest{});
            } else if constexpr (std::is_same_v<M, child::PreferencesSetAutoPlay>) {
                // The preference is written directly, with no message queued.
                preferences_->data.autoPlay = m.auto_play;
            } else if constexpr (std::is_same_v<M, child::VideoOffsetsDialogAudioVideoOffsetChanged>) {
                // Offsets changed in the dialog go through the same SetAudioVideoOffset message
                // that the player's report uses above.
                sender.input(msg::SetAudioVideoOffset{m.offset});
            } else if constexpr (std::is_same_v<M, child::VideoOffsetsDialogSubtitleVideoOffsetChanged>) {
                sender.input(msg::SetSubtitleVideoOffset{m.offset});
            } else if constexpr (std::is_same_v<M, child::MessageDialogCreateReport>) {
                sender.input(msg::CreateReportDialogOpen{});
            } else if constexpr (std::is_same_v<M, child::MessageDialogQuitApp>) {
                sender.input(msg::Quit{});
            }
        },
        message);
    actions_.apply_rules(state_);
    update_view();
}

}  // namespace zyr_player::app
