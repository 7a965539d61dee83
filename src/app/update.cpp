// App::update: the handling of every AppMsg.
#include <gio/gio.h>

#include <algorithm>
#include <charconv>
#include <ctime>

#include "platform/display/display.h"
#include "platform/log/log.h"
#include "src/app/app.h"
#include "src/localization/localization.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_player::app {

namespace {

constexpr const char* kTarget = "zyr_player::app";
namespace playlist_input = zyr_player_components::ui::playlist::playlist_input;
namespace player_input = zyr_player_components::ui::player::player_input;
using zyr_player_components::player::AudioTrack;
using zyr_player_components::player::PlaybackState;
using zyr_player_components::ui::message_dialog::MessageDialogType;
using zyr_player_components::ui::message_dialog::message_dialog_input::Message;

using platform::display::boolean;
using platform::display::number;

// "disable", or the audio stream at that position; text that is no number selects stream 0.
AudioTrack audio_track_from(const std::string& value) {
    if (value == "disable") return AudioTrack::disable();
    int32_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || end != value.data() + value.size()) n = 0;
    return AudioTrack::stream_index(n);
}

std::string local_time(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &tm);
    return buffer;
}

}  // namespace

void App::show_message(MessageDialogType type, std::string text) {
    message_dialog_.sender().try_send(Message{type, std::nullopt, std::move(text)});
}

void App::dump_pipeline() {
    player_.sender().try_send(player_input::DumpPipeline{local_time("zyr_player_%Y-%m-%d_%H_%M_%S")});
}

void App::save_window_state(int32_t width, int32_t height) {
    preferences_->data.windowSize.width = width;
    preferences_->data.windowSize.height = height;
    platform::Status saved = preferences_->save();
    if (!saved) {
        const std::string report = std::move(saved).error().context("Cannot save application state").full();
        ZLOG_ERROR(kTarget, report);
        show_message(MessageDialogType::Error, report);
        return;
    }
    ZLOG_TRACE(kTarget, "saved application state");
}

void App::update(AppMsg message, const ComponentSender<App>& sender) {
    ZLOG_DEBUG(kTarget, "App message: " + std::string(app_msg_name(message)));
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, msg::PlayerInitialized>) {
                platform::Result<bool> failed = zyr_investigator::proc_dir::has_failed_runs();
                if (!failed)
                    sender.input(msg::Warning{WarnMsg{localization::tr("get-failed-procs-failed-title"),
                                                      std::move(failed).error().full(), std::nullopt}});
                else if (*failed)
                    sender.input(msg::ProblemReportDialogOpen{});
                else
                    sender.input(msg::DoAutoStart{});
            } else if constexpr (std::is_same_v<M, msg::TogglePlaylistVisibility>) {
                adw_flap_set_reveal_flap(widgets_.flap.get(), !preferences_->data.showFlap);
            } else if constexpr (std::is_same_v<M, msg::ShowPlaylist>) {
                ZLOG_TRACE(kTarget, "Show Flap msg: show=" + boolean(m.show));
                adw_flap_set_reveal_flap(widgets_.flap.get(), m.show);
            } else if constexpr (std::is_same_v<M, msg::ShowPlaylistChanged>) {
                ZLOG_TRACE(kTarget, "Playlist visibility changed msg: show=" + boolean(m.show));
                preferences_->data.showFlap = m.show;
                gtk_toggle_button_set_active(widgets_.playlist_toggle.get(), m.show);
            } else if constexpr (std::is_same_v<M, msg::TogglePlayPause>) {
                ZLOG_DEBUG(kTarget, "Play/pause");
                switch (state_) {
                    case AppState::Stopped: playlist_.sender().try_send(playlist_input::Start{}); break;
                    case AppState::Paused:
                        player_.sender().try_send(player_input::ChangeState{PlaybackState::Playing});
                        break;
                    case AppState::Playing:
                    case AppState::Buffering:
                        player_.sender().try_send(player_input::ChangeState{PlaybackState::Paused});
                        break;
                    default: break;
                }
            } else if constexpr (std::is_same_v<M, msg::ToggleFullScreen>) {
                GtkWindow* window = GTK_WINDOW(widgets_.window.get());
                if (gtk_window_is_fullscreen(window)) {
                    ZLOG_TRACE(kTarget, "Leave full screen");
                    gtk_window_unfullscreen(window);
                } else {
                    ZLOG_TRACE(kTarget, "Enter full screen");
                    gtk_window_fullscreen(window);
                }
            } else if constexpr (std::is_same_v<M, msg::DumpPipeline>) {
                ZLOG_DEBUG(kTarget, "Dump pipeline");
                dump_pipeline();
                adw_toast_overlay_add_toast(widgets_.toast_overlay.get(),
                                            adw_toast_new(localization::tr("dumped-pipeline").c_str()));
            } else if constexpr (std::is_same_v<M, msg::OpenProcDir>) {
                const auto& dir = zyr_investigator::proc_dir::run_dir();
                auto file = Ref<GFile>::take(g_file_new_for_path(dir.c_str()));
                char* uri = g_file_get_uri(file.get());
                GError* error = nullptr;
                if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
                    ZLOG_WARN(kTarget, "Cannot open proc directory " + dir.string() + ": " +
                                           platform::gobj::error_from(error).joined());
                g_free(uri);
            } else if constexpr (std::is_same_v<M, msg::Stop>) {
                playlist_.sender().try_send(playlist_input::Stop{});
            } else if constexpr (std::is_same_v<M, msg::Stopped>) {
                update_audio_track_menu(nullptr);
                if (quit_pending_) sender.input(msg::Quit{});
                if (player_reload_pending_) {
                    player_reload_pending_ = false;
                    player_.sender().try_send(player_input::ReloadPlayer{});
                }
            } else if constexpr (std::is_same_v<M, msg::Seek>) {
                if (state_ == AppState::Stopped) return;
                position_ = m.seconds;
                player_.sender().try_send(player_input::Seek{m.seconds});
            } else if constexpr (std::is_same_v<M, msg::NextFrame>) {
                if (state_ == AppState::Paused)
                    player_.sender().try_send(player_input::NextFrame{});
                else
                    sender.input(msg::TogglePlayPause{});
            } else if constexpr (std::is_same_v<M, msg::SwitchAudioTrack>) {
                ZLOG_TRACE(kTarget, "Switch to audio stream " + m.track);
                player_.sender().try_send(player_input::SwitchAudioTrack{audio_track_from(m.track)});
            } else if constexpr (std::is_same_v<M, msg::IncreaseVolume>) {
                sender.input(msg::ChangeVolume{std::min(1.0, std::max(0.0, volume_ + 0.1))});
            } else if constexpr (std::is_same_v<M, msg::DecreaseVolume>) {
                sender.input(msg::ChangeVolume{std::min(1.0, std::max(0.0, volume_ - 0.1))});
            } else if constexpr (std::is_same_v<M, msg::ResetVolume>) {
                sender.input(msg::ChangeVolume{1.0});
            } else if constexpr (std::is_same_v<M, msg::SetVolume>) {
                ZLOG_TRACE(kTarget, "volume was set to " + number(m.volume));
                volume_ = m.volume;
            } else if constexpr (std::is_same_v<M, msg::ChangeVolume>) {
                if (m.volume == volume_) return;
                ZLOG_TRACE(kTarget, "change volume to " + number(m.volume));
                player_.sender().try_send(player_input::SetVolume{m.volume});
            } else if constexpr (std::is_same_v<M, msg::IncreaseSpeed>) {
                sender.input(msg::ChangeSpeed{std::min(10.0, std::max(0.2, speed_ + 0.2))});
            } else if constexpr (std::is_same_v<M, msg::DecreaseSpeed>) {
                sender.input(msg::ChangeSpeed{std::min(10.0, std::max(0.2, speed_ - 0.2))});
            } else if constexpr (std::is_same_v<M, msg::ResetSpeed>) {
                sender.input(msg::ChangeSpeed{1.0});
            } else if constexpr (std::is_same_v<M, msg::SetSpeed>) {
                ZLOG_TRACE(kTarget, "speed was set to " + number(m.speed));
                speed_ = m.speed;
            } else if constexpr (std::is_same_v<M, msg::ChangeSpeed>) {
                if (m.speed == speed_) return;
                ZLOG_TRACE(kTarget, "change speed to " + number(m.speed));
                player_.sender().try_send(player_input::SetSpeed{m.speed});
            } else if constexpr (std::is_same_v<M, msg::SetAudioVideoOffset>) {
                if (m.offset == video_offsets_.model().audio_video_offset()) return;
                player_.sender().try_send(player_input::SetAudioVideoOffset{m.offset});
            } else if constexpr (std::is_same_v<M, msg::SetSubtitleVideoOffset>) {
                if (m.offset == video_offsets_.model().subtitle_video_offset()) return;
                player_.sender().try_send(player_input::SetSubtitleVideoOffset{m.offset});
            } else if constexpr (std::is_same_v<M, msg::SwitchUri>) {
                sender.input(msg::ResetSpeed{});
                player_.sender().try_send(player_input::UpdateUri{m.uri});
                player_.sender().try_send(player_input::ChangeState{PlaybackState::Playing});
            } else if constexpr (std::is_same_v<M, msg::Previous>) {
                ZLOG_TRACE(kTarget, "Switch to next previous");
                state_ = AppState::SwitchingToPrevious;
                playlist_.sender().try_send(playlist_input::Previous{});
            } else if constexpr (std::is_same_v<M, msg::Next>) {
                ZLOG_TRACE(kTarget, "Switch to next file");
                state_ = AppState::SwitchingToNext;
                playlist_.sender().try_send(playlist_input::Next{});
            } else if constexpr (std::is_same_v<M, msg::PlayerMediaInfoUpdated>) {
                update_audio_track_menu(m.info.get());
            } else if constexpr (std::is_same_v<M, msg::FileChooserRequest>) {
                file_chooser_.sender().try_send(platform::component::OpenDialog::Open{});
            } else if constexpr (std::is_same_v<M, msg::FileChooserAccept>) {
                playlist_.sender().try_send(playlist_input::Add{std::move(m.paths)});
            } else if constexpr (std::is_same_v<M, msg::ShowAboutDialog>) {
                gtk_window_present(GTK_WINDOW(about_.get()));
            } else if constexpr (std::is_same_v<M, msg::ShowVideoOffsetsDialog>) {
                gtk_window_present(GTK_WINDOW(video_offsets_.widget()));
            } else if constexpr (std::is_same_v<M, msg::Quit>) {
                if (state_ != AppState::Stopped) {
                    quit_pending_ = true;
                    sender.input(msg::Stop{});
                    return;
                }
                // Saved here, before the window goes: a queued save would come
                // after the main loop had ended with the last window. The
                // default size is what start-up restores, so the size stays
                // the same from run to run.
                int width = 0, height = 0;
                gtk_window_get_default_size(GTK_WINDOW(widgets_.window.get()), &width, &height);
                save_window_state(width, height);
                {
                    std::lock_guard lock(ready_to_exit_->lock);
                    ready_to_exit_->ready = true;
                }
                gtk_window_close(GTK_WINDOW(widgets_.window.get()));
            } else if constexpr (std::is_same_v<M, msg::SaveWindowState>) {
                save_window_state(m.width, m.height);
            } else if constexpr (std::is_same_v<M, msg::ShowPlaybackView>) {
                gtk_stack_set_visible_child(widgets_.main_stack.get(), GTK_WIDGET(widgets_.playback_page.get()));
            } else if constexpr (std::is_same_v<M, msg::PlaybackError>) {
                char* escaped = g_markup_escape_text(m.error.full().c_str(), -1);
                adw_status_page_set_description(widgets_.error_page.get(), escaped);
                g_free(escaped);
                gtk_stack_set_visible_child(widgets_.main_stack.get(), GTK_WIDGET(widgets_.error_page.get()));
            } else if constexpr (std::is_same_v<M, msg::Warning>) {
                const WarnMsg& w = m.warning;
                std::string text = w.informative ? "'" + w.warning + "' \u2013 " + *w.informative : w.warning;
                ZLOG_WARN(kTarget, w.title + ": '" + text + "'");
                message_dialog_.sender().try_send(Message{MessageDialogType::Warning, w.title, std::move(text)});
            } else if constexpr (std::is_same_v<M, msg::ProblemReportDialogOpen> ||
                                 std::is_same_v<M, msg::CreateReportDialogOpen>) {
                // The report dialogs are not built yet; the graph still goes into the run directory.
                dump_pipeline();
            } else if constexpr (std::is_same_v<M, msg::ProblemReportDialogClosed>) {
                sender.input(msg::DoAutoStart{});
            } else if constexpr (std::is_same_v<M, msg::ToggleShowEditor>) {
                sender.input(msg::EditorShow{!editor_shown_});
            } else if constexpr (std::is_same_v<M, msg::EditorShow>) {
                editor_shown_ = m.show;
                player_.sender().try_send(player_input::SetOverlayVisible{editor_shown_});
            } else if constexpr (std::is_same_v<M, msg::EditorError>) {
                show_message(MessageDialogType::Error, m.error.full());
            } else if constexpr (std::is_same_v<M, msg::EditorRedrawRequest>) {
                player_.sender().try_send(player_input::RequestOverlayRedraw{});
            } else if constexpr (std::is_same_v<M, msg::DoAutoStart>) {
                if (auto_start_done_) return;
                auto_start_done_ = true;
                if (preferences_->data.autoPlay && !playlist_.model().entries().empty())
                    sender.input(msg::TogglePlayPause{});
            }
            // Not handled until their windows exist: FileChooserIgnore (nothing to
            // do), the preferences and licences windows, and the editor's points,
            // cut area, start and update.
        },
        message);
    actions_.apply_rules(state_);
    update_view();
}

}  // namespace zyr_player::app
