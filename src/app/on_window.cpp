// App's handlers for start-up, full screen, quitting, the window's size,
// warnings and the about, video-offsets and message dialogs.
#include <gio/gio.h>

#include "platform/log/log.h"
#include "src/app/app.h"
#include "src/localization/localization.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_player::app {

namespace {

using zyr_player_components::ui::message_dialog::MessageDialogType;
using zyr_player_components::ui::message_dialog::message_dialog_input::Message;
namespace player_input = zyr_player_components::ui::player::player_input;
namespace playlist_input = zyr_player_components::ui::playlist::playlist_input;

}  // namespace

void App::show_message(MessageDialogType type, std::string text) {
    message_dialog_.sender().try_send(Message{type, std::nullopt, std::move(text)});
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

// The player is ready: runs that ended badly are offered for a report first,
// and only then does playback start on its own.
void App::on(msg::PlayerInitialized, const Sender& sender) {
    platform::Result<bool> failed = zyr_investigator::proc_dir::has_failed_runs();
    if (!failed)
        sender.input(msg::Warning{WarnMsg{localization::tr("get-failed-procs-failed-title"),
                                          std::move(failed).error().full(), std::nullopt}});
    else if (*failed)
        sender.input(msg::ProblemReportDialogOpen{});
    else
        sender.input(msg::DoAutoStart{});
}

void App::on(msg::DoAutoStart, const Sender& sender) {
    if (auto_start_done_) return;
    auto_start_done_ = true;
    // A quit asked while the player was still getting ready wins.
    if (quit_asked()) return;
    if (preferences_->data.autoPlay && !playlist_.model().entries().empty()) sender.input(msg::TogglePlayPause{});
}

void App::on(msg::ToggleFullScreen, const Sender&) {
    GtkWindow* window = GTK_WINDOW(widgets_.window.get());
    if (gtk_window_is_fullscreen(window)) {
        ZLOG_TRACE(kTarget, "Leave full screen");
        gtk_window_unfullscreen(window);
    } else {
        ZLOG_TRACE(kTarget, "Enter full screen");
        gtk_window_fullscreen(window);
    }
}

void App::on(msg::OpenProcDir, const Sender&) {
    const auto& dir = zyr_investigator::proc_dir::run_dir();
    auto file = Ref<GFile>::take(g_file_new_for_path(dir.c_str()));
    char* uri = g_file_get_uri(file.get());
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
        ZLOG_WARN(kTarget,
                  "Cannot open proc directory " + dir.string() + ": " + platform::gobj::error_from(error).joined());
    g_free(uri);
}

void App::on(msg::ShowAboutDialog, const Sender&) { gtk_window_present(GTK_WINDOW(about_.get())); }

void App::on(msg::ShowVideoOffsetsDialog, const Sender&) { gtk_window_present(GTK_WINDOW(video_offsets_.widget())); }

void App::on(msg::Quit m, const Sender& sender) {
    if (quitting_) return;  // the timer of a quit that has already happened
    playlist_.sender().try_send(playlist_input::Quit{});
    if (m.stop_overdue) {
        ZLOG_WARN(kTarget, "The player did not confirm the stop within " + std::to_string(quit_stop_bound.count()) +
                               " ms; quit without it");
    } else if (state_ != AppState::Stopped) {
        // A pipeline that never stops must not keep the program from ending.
        if (!quit_pending_)
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, static_cast<guint>(quit_stop_bound.count()),
                [](gpointer data) -> gboolean {
                    static_cast<Sender*>(data)->input_sender().try_send(msg::Quit{true});
                    return G_SOURCE_REMOVE;
                },
                new Sender(sender), [](gpointer data) { delete static_cast<Sender*>(data); });
        quit_pending_ = true;
        sender.input(msg::Stop{});
        return;
    }
    quitting_ = true;
    // The window counts as stopped from the moment a file is handed to the
    // player until the player reports on it: such a file would start behind
    // the closed window and keep the main loop running while it plays.
    if (!m.stop_overdue)
        player_.sender().try_send(player_input::ChangeState{zyr_player_components::player::PlaybackState::Stopped});
    else
        player_.sender().try_send(player_input::GiveUpEngine{});
    // Saved here, before the window goes: a queued save would come after the
    // main loop had ended with the last window. The default size is what
    // start-up restores, so the size stays the same from run to run.
    int width = 0, height = 0;
    gtk_window_get_default_size(GTK_WINDOW(widgets_.window.get()), &width, &height);
    save_window_state(width, height);
    {
        std::lock_guard lock(ready_to_exit_->lock);
        ready_to_exit_->ready = true;
    }
    gtk_window_close(GTK_WINDOW(widgets_.window.get()));
}

void App::on(msg::SaveWindowState m, const Sender&) { save_window_state(m.width, m.height); }

void App::on(msg::Warning m, const Sender&) {
    const WarnMsg& w = m.warning;
    std::string text = w.informative ? "'" + w.warning + "' \u2013 " + *w.informative : w.warning;
    ZLOG_WARN(kTarget, w.title + ": '" + text + "'");
    message_dialog_.sender().try_send(Message{MessageDialogType::Warning, w.title, std::move(text)});
}

void App::on(child::VideoOffsetsDialogAudioVideoOffsetChanged m, const Sender& sender) {
    sender.input(msg::SetAudioVideoOffset{m.offset});
}

void App::on(child::VideoOffsetsDialogSubtitleVideoOffsetChanged m, const Sender& sender) {
    sender.input(msg::SetSubtitleVideoOffset{m.offset});
}

void App::on(child::MessageDialogCreateReport, const Sender& sender) { sender.input(msg::CreateReportDialogOpen{}); }

void App::on(child::MessageDialogQuitApp, const Sender& sender) { sender.input(msg::Quit{}); }

}  // namespace zyr_player::app
