// App::update_view, the refresh of the window after every message, and the
// audio-track submenu.
#include "platform/log/log.h"
#include "src/app/app.h"
#include "src/app/menus.h"
#include "src/localization/localization.h"

namespace zyr_player::app {

namespace {
namespace player_input = zyr_player_components::ui::player::player_input;
using zyr_player_components::player::AudioTrack;
using zyr_player_components::player::LoadId;
}  // namespace

void App::update_view() {
    // Only a saved size is applied: re-applying the same size after every
    // message would fight the user resizing the window.
    const std::pair<int32_t, int32_t> size{preferences_->data.windowSize.width, preferences_->data.windowSize.height};
    if (size != applied_window_size_) {
        gtk_window_set_default_size(GTK_WINDOW(widgets_.window.get()), size.first, size.second);
        applied_window_size_ = size;
    }
    adw_window_title_set_title(widgets_.title.get(), title_.c_str());
    gtk_widget_set_visible(GTK_WIDGET(widgets_.drop_hint.get()), playlist_.model().entries().empty());
    gtk_label_set_text(widgets_.drop_hint_label.get(), localization::tr("drop-files-to-add").c_str());
    gtk_button_set_icon_name(widgets_.play_pause.get(),
                             state_ == AppState::Stopped || state_ == AppState::Paused ? "play-large" : "pause-large");

    widgets_.seek_changed.block();
    gtk_adjustment_set_upper(widgets_.seek_adjustment.get(), duration_);
    gtk_adjustment_set_value(widgets_.seek_adjustment.get(), position_);
    widgets_.seek_changed.unblock();
    gtk_label_set_markup(widgets_.position_label.get(), clock_markup(position_).c_str());
    gtk_label_set_markup(widgets_.duration_label.get(), clock_markup(duration_).c_str());

    widgets_.volume_changed.block();
    gtk_scale_button_set_value(widgets_.volume_button.get(), volume_);
    widgets_.volume_changed.unblock();

    gtk_toggle_button_set_active(widgets_.editor_toggle.get(), editor_shown_);
    gtk_widget_set_visible(GTK_WIDGET(widgets_.editor_panel.get()), editor_shown_);
}

void App::update_audio_track_menu(GstPlayMediaInfo* info, LoadId load) {
    const bool rebuilt =
        zyr_player::app::update_audio_track_menu(audio_track_menu_.get(), audio_tracks_, audio_tracks(info));
    // New media plays its first audio stream unless audio is switched off: the
    // submenu marks that stream, and the player is told so, whichever stream
    // the previous media used.
    if (info && load != audio_tracks_load_ && !audio_tracks_.empty()) {
        GVariant* state = g_action_get_state(G_ACTION(actions_.audio_track.get()));
        const bool disabled = g_strcmp0(g_variant_get_string(state, nullptr), "disable") == 0;
        g_variant_unref(state);
        if (!disabled) {
            g_simple_action_set_state(actions_.audio_track.get(), g_variant_new_string("0"));
            // For this media only: the player may hold the next file by now.
            player_.sender().try_send(player_input::SwitchAudioTrack{AudioTrack::stream_index(0), load});
        }
    }
    if (info && !audio_tracks_.empty()) audio_tracks_load_ = load;
    if (!info) audio_tracks_load_.reset();
    if (rebuilt)
        ZLOG_TRACE(kTarget, "Audio track menu rebuilt with " + std::to_string(audio_tracks_.size()) + " streams");
}

}  // namespace zyr_player::app
