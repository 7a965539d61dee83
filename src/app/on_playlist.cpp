// App's handlers for the side pane, the open-file dialog and the playlist's events.
#include "platform/display/display.h"
#include "platform/log/log.h"
#include "src/app/app.h"

namespace zyr_player::app {

namespace {

namespace playlist_input = zyr_player_components::ui::playlist::playlist_input;
namespace player_input = zyr_player_components::ui::player::player_input;
using platform::display::boolean;
using zyr_player_components::player::PlaybackState;
using zyr_player_components::ui::playlist::PlaylistState;

}  // namespace

// Flips the stored preference, not the flap's live state; the flap's reveal notification then
// comes back as ShowPlaylistChanged, which stores the new value.
void App::on(msg::TogglePlaylistVisibility, const Sender&) {
    adw_flap_set_reveal_flap(widgets_.flap.get(), !preferences_->data.showFlap);
}

// Only moves the flap: the preference and the header toggle follow when the reveal notification
// arrives as ShowPlaylistChanged.
void App::on(msg::ShowPlaylist m, const Sender&) {
    ZLOG_TRACE(kTarget, "Show Flap msg: show=" + boolean(m.show));
    adw_flap_set_reveal_flap(widgets_.flap.get(), m.show);
}

// The side pane moved (by the button, a swipe or the window's width).
void App::on(msg::ShowPlaylistChanged m, const Sender&) {
    ZLOG_TRACE(kTarget, "Playlist visibility changed msg: show=" + boolean(m.show));
    preferences_->data.showFlap = m.show;
    // Keeps the header toggle in step when the pane moved by a swipe or by the window's width
    // rather than by the toggle itself.
    gtk_toggle_button_set_active(widgets_.playlist_toggle.get(), m.show);
}

void App::on(msg::FileChooserRequest, const Sender&) {
    file_chooser_.sender().try_send(platform::component::OpenDialog::Open{});
}

void App::on(msg::FileChooserAccept m, const Sender&) {
    // The accepted paths are moved into the playlist's Add request; m is this handler's own copy,
    // so moving from it touches nothing else.
    playlist_.sender().try_send(playlist_input::Add{std::move(m.paths)});
}

// The dialog was dismissed: nothing to add.
void App::on(msg::FileChooserIgnore, const Sender&) {}

void App::on(child::PlaylistChanged m, const Sender&) {
    ZLOG_DEBUG(kTarget,
               "Playlist changed: " + std::string(zyr_player_components::ui::playlist::playlist_change_name(m.change)));
    repair_editor_points(m.change);
}

// Routed through App's own input, so the switch goes through update like any message, with the
// action rules and the view refresh after it.
void App::on(child::PlaylistSwitchUri m, const Sender& sender) { sender.input(msg::SwitchUri{std::move(m.uri)}); }

// The end of the playlist is handled as an ordinary Stop message.
void App::on(child::PlaylistEndOfPlaylist, const Sender& sender) { sender.input(msg::Stop{}); }

void App::on(child::PlaylistStateChanged m, const Sender& sender) {
    // Stopped becomes App's own Stopped message; Stopping hides the editor and asks the player to
    // stop; any other playlist state changes nothing here.
    if (m.state == PlaylistState::Stopped) {
        sender.input(msg::Stopped{});
    } else if (m.state == PlaylistState::Stopping) {
        sender.input(msg::EditorShow{false});
        player_.sender().try_send(player_input::ChangeState{PlaybackState::Stopped});
    }
}

void App::on(child::PlaylistFileChooserRequest, const Sender& sender) { sender.input(msg::FileChooserRequest{}); }

}  // namespace zyr_player::app
