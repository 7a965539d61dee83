// Building and refreshing the video-offsets window.
#include "zyr-player-components/src/localization.h"
#include "zyr-player-components/src/ui/video_offsets_dialog/model.h"

namespace zyr_player_components::ui::video_offsets_dialog {

namespace {

using localization::tr;

// Builds a fresh adjustment in milliseconds on every call, bounded to ±1500 ms. It steps 1 ms,
// pages 100 ms, and has the zero page size that spin buttons use.
GtkAdjustment* offset_adjustment(std::int64_t nanoseconds) {
    return gtk_adjustment_new(nanoseconds_to_milliseconds(nanoseconds), kMinOffsetMilliseconds, kMaxOffsetMilliseconds,
                              1.0, 100.0, 0.0);
}

// Adds one action row with a translated title (id) and description (id, "description"), and puts
// the spin button at its end. The spin button climbs by 1.0 and shows 0 digits, so whole
// milliseconds appear. The widget is returned for the caller to keep.
GtkSpinButton* add_offset_row(GtkWidget* group, const char* id, std::int64_t nanoseconds) {
    GtkWidget* row = adw_action_row_new();
    gtk_widget_set_hexpand(row, TRUE);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), tr(id).c_str());
    adw_action_row_set_subtitle(ADW_ACTION_ROW(row), tr(id, "description").c_str());
    GtkWidget* spin = gtk_spin_button_new(offset_adjustment(nanoseconds), 1.0, 0);
    gtk_widget_set_halign(spin, GTK_ALIGN_END);
    gtk_widget_set_valign(spin, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), spin);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    return GTK_SPIN_BUTTON(spin);
}

// Shows `nanoseconds` without reporting it as a user change.
void refresh(GtkSpinButton* spin, SignalConnection& changed, std::int64_t nanoseconds) {
    // Blocking the handler while the adjustment is swapped stops the change made in code from
    // coming back as a PrivateMessage. Without the block it would go out as an output that merely
    // echoes the player's own value.
    changed.block();
    gtk_spin_button_set_adjustment(spin, offset_adjustment(nanoseconds));
    changed.unblock();
}

}  // namespace

// Only the bare window is made here, and the constructor fills it.
AdwPreferencesWindow* VideoOffsetsComponentModel::init_root() {
    return ADW_PREFERENCES_WINDOW(adw_preferences_window_new());
}

VideoOffsetsComponentModel::VideoOffsetsComponentModel(VideoOffsetsInit init, AdwPreferencesWindow* window,
                                                       const ComponentSender<VideoOffsetsComponentModel>& sender)
    : audio_video_offset_(init.audio_video_offset), subtitle_video_offset_(init.subtitle_video_offset) {
    gtk_window_set_title(GTK_WINDOW(window), tr("video-offsets").c_str());
    // Closing only hides the window, so the model and its spin buttons stay usable and the dialog
    // can be shown again. It is still destroyed along with its parent.
    gtk_window_set_hide_on_close(GTK_WINDOW(window), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);

    GtkWidget* page = adw_preferences_page_new();
    gtk_widget_set_vexpand(page, TRUE);
    GtkWidget* group = adw_preferences_group_new();
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(group));

    // Ref::ref adds a reference of the model's own to the spin button, which the row holds, so the
    // pointer outlives any change to the row.
    audio_spin_ = Ref<GtkSpinButton>::ref(add_offset_row(group, "video-offsets-audio", audio_video_offset_));
    // The handler captures the sender by value. Each change by the user is converted back, e.g.
    // 250 in the spin button sends 250000000 ns. It goes in as a PrivateMessage, which update
    // turns into an output.
    audio_changed_ = platform::gobj::connect(audio_spin_.get(), "value-changed", [sender](GtkSpinButton* spin) {
        sender.input(video_offsets_input::PrivateMessage{video_offsets_private::AudioVideoOffsetChanged{
            milliseconds_to_nanoseconds(gtk_spin_button_get_value(spin))}});
    });
    subtitle_spin_ = Ref<GtkSpinButton>::ref(add_offset_row(group, "video-offsets-subtitle", subtitle_video_offset_));
    subtitle_changed_ = platform::gobj::connect(subtitle_spin_.get(), "value-changed", [sender](GtkSpinButton* spin) {
        sender.input(video_offsets_input::PrivateMessage{video_offsets_private::SubtitleVideoOffsetChanged{
            milliseconds_to_nanoseconds(gtk_spin_button_get_value(spin))}});
    });

    // The page is attached once both rows are in its group.
    adw_preferences_window_add(window, ADW_PREFERENCES_PAGE(page));
}

// Both spin buttons are reset to the stored offsets with their handlers blocked. A value the user
// set that the player has not yet confirmed is therefore replaced by the last confirmed one
// whenever view runs.
void VideoOffsetsComponentModel::view() {
    refresh(audio_spin_.get(), audio_changed_, audio_video_offset_);
    refresh(subtitle_spin_.get(), subtitle_changed_, subtitle_video_offset_);
}

}  // namespace zyr_player_components::ui::video_offsets_dialog
