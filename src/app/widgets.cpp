/*
 * Builds the main window's widget tree and returns the handles App refreshes later, each held by a
 * strong reference. The header carries the playlist toggle and the menu; below it a flap holds the
 * playlist beside a stack with the player's view under a drop hint, or the error page, then the
 * toolbar and a hidden editor panel. Every signal handler only sends an App message through its
 * copy of the sender, so all state changes pass through App's update. Initial values come from the
 * preferences, and App's update_view keeps the widgets in step afterwards.
 */
#include "src/app/widgets.h"

#include <cmath>
#include <string>

#include "platform/display/display.h"
#include "platform/gtk_helpers/gtk_helpers.h"
#include "platform/log/log.h"
#include "src/app/log_target.h"
#include "src/localization/localization.h"
#include "zyr-player-components/src/ui/playlist/metadata.h"

namespace zyr_player::app {

namespace {

using localization::tr;
using platform::gtk_helpers::keep;

// Toolbar buttons carry no handler of their own: a click activates the named window action, which
// also decides whether the button is sensitive.
GtkWidget* toolbar_button(const char* icon, const std::string& tooltip, const char* action) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, tooltip.c_str());
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
    return button;
}

}  // namespace

std::string clock_markup(double seconds) {
    // Whole seconds; negative or unknown times show as 0, huge ones stop at the
    // largest clock time.
    GstClockTime time = 0;
    // NaN, infinities, zero and negatives fail this test and stay 0. The cast truncates before
    // scaling, so 5.9 becomes 5 * GST_SECOND; capping at 1.8e10 seconds keeps the product in
    // nanoseconds below the largest 64-bit value, and longer times are clamped to one below
    // GST_CLOCK_TIME_NONE.
    if (std::isfinite(seconds) && seconds > 0)
        time = seconds >= 1.8e10 ? GST_CLOCK_TIME_NONE - 1 : static_cast<GstClockTime>(seconds) * GST_SECOND;
    return "<span font_desc=\"monospace\">" + zyr_player_components::ui::playlist::format_duration(time) + "</span>";
}

AppWidgets build_widgets(GtkApplication* application, AdwApplicationWindow* window,
                         const application::preferences::preferences_manager::PreferencesData& preferences,
                         GMenuModel* main_menu, const ChildWidgets& children,
                         const platform::component::Sender<AppMsg>& sender) {
    AppWidgets w;
    w.application = Ref<GtkApplication>::ref(application);
    w.window = Ref<AdwApplicationWindow>::ref(window);
    // The window keeps this size from the preferences as its default, which App reads back when it
    // saves the window state on quit.
    gtk_window_set_default_size(GTK_WINDOW(window), preferences.windowSize.width, preferences.windowSize.height);

    GtkWidget* main_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    w.main_box = keep<GtkBox>(main_box);
    adw_application_window_set_content(window, main_box);

    // Header bar.
    GtkWidget* header = adw_header_bar_new();
    GtkWidget* title = adw_window_title_new("ZYR Player", nullptr);
    w.title = keep<AdwWindowTitle>(title);
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), title);
    GtkWidget* playlist_toggle = gtk_toggle_button_new();
    gtk_button_set_icon_name(GTK_BUTTON(playlist_toggle), "dock-left");
    gtk_widget_set_tooltip_text(playlist_toggle, tr("toggle-playlist-visibility").c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(playlist_toggle), preferences.showFlap);
    w.playlist_toggle = keep<GtkToggleButton>(playlist_toggle);
    // The toggle has already flipped when clicked fires, so its active state is the wanted
    // visibility; the flap's notify then reports the result.
    w.playlist_toggle_clicked = platform::gobj::connect(playlist_toggle, "clicked", [sender](GtkButton* button) {
        const bool active = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
        ZLOG_TRACE(kTarget, "Toggle button clicked: is_active=" + platform::display::boolean(active));
        sender.send(msg::ShowPlaylist{active});
    });
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), playlist_toggle);
    GtkWidget* menu_button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menu_button), "menu");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menu_button), main_menu);
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), menu_button);
    gtk_box_append(GTK_BOX(main_box), header);

    // Side pane with the playlist, beside the video and the toolbar.
    GtkWidget* toast_overlay = adw_toast_overlay_new();
    w.toast_overlay = keep<AdwToastOverlay>(toast_overlay);
    gtk_box_append(GTK_BOX(main_box), toast_overlay);
    GtkWidget* flap = adw_flap_new();
    w.flap = keep<AdwFlap>(flap);
    adw_toast_overlay_set_child(ADW_TOAST_OVERLAY(toast_overlay), flap);
    // Set before the notify handler is connected, so the initial reveal sends no
    // ShowPlaylistChanged.
    adw_flap_set_reveal_flap(ADW_FLAP(flap), preferences.showFlap);
    w.flap_reveal_changed = platform::gobj::connect(flap, "notify::reveal-flap", [sender](AdwFlap* f, GParamSpec*) {
        const bool show = adw_flap_get_reveal_flap(f);
        ZLOG_TRACE(kTarget, "Flap reveal notify: show=" + platform::display::boolean(show));
        sender.send(msg::ShowPlaylistChanged{show});
    });
    // Without a playlist child the flap has no pane to reveal.
    if (children.playlist) adw_flap_set_flap(ADW_FLAP(flap), children.playlist);
    adw_flap_set_separator(ADW_FLAP(flap), gtk_separator_new(GTK_ORIENTATION_VERTICAL));

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    adw_flap_set_content(ADW_FLAP(flap), content);

    // Video area: the player's view with the drop hint over it, or the error page.
    GtkWidget* stack = gtk_stack_new();
    w.main_stack = keep<GtkStack>(stack);
    gtk_widget_set_hexpand(stack, TRUE);
    gtk_widget_set_vexpand(stack, TRUE);
    // Non-homogeneous in both directions, so the stack sizes to the visible page rather than to
    // the larger of the two.
    gtk_stack_set_hhomogeneous(GTK_STACK(stack), FALSE);
    gtk_stack_set_vhomogeneous(GTK_STACK(stack), FALSE);
    GtkWidget* playback_page = gtk_overlay_new();
    w.playback_page = keep<GtkOverlay>(playback_page);
    if (children.player) gtk_overlay_set_child(GTK_OVERLAY(playback_page), children.player);
    GtkWidget* drop_hint = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    w.drop_hint = keep<GtkBox>(drop_hint);
    gtk_widget_set_hexpand(drop_hint, TRUE);
    gtk_widget_set_vexpand(drop_hint, TRUE);
    gtk_widget_add_css_class(drop_hint, "osd");
    GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_set_hexpand(inner, TRUE);
    gtk_widget_set_vexpand(inner, TRUE);
    gtk_widget_set_halign(inner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(inner, GTK_ALIGN_CENTER);
    GtkWidget* hint_label = gtk_label_new(tr("drop-files-to-add").c_str());
    platform::gtk_helpers::set_css_classes(hint_label, {"title-3"});
    w.drop_hint_label = keep<GtkLabel>(hint_label);
    gtk_box_append(GTK_BOX(inner), hint_label);
    gtk_box_append(GTK_BOX(drop_hint), inner);
    // The drop hint is an overlay above the player; update_view shows it only while the playlist
    // is empty.
    gtk_overlay_add_overlay(GTK_OVERLAY(playback_page), drop_hint);
    gtk_stack_add_child(GTK_STACK(stack), playback_page);

    GtkWidget* error_page = adw_status_page_new();
    w.error_page = keep<AdwStatusPage>(error_page);
    gtk_widget_set_hexpand(error_page, TRUE);
    gtk_widget_set_vexpand(error_page, TRUE);
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(error_page), "playback-error");
    adw_status_page_set_title(ADW_STATUS_PAGE(error_page), tr("he-is-dead-jim").c_str());
    gtk_stack_add_child(GTK_STACK(stack), error_page);
    // Starts on the playback page; the error page waits in the stack until it is made visible.
    gtk_stack_set_visible_child(GTK_STACK(stack), playback_page);
    gtk_box_append(GTK_BOX(content), stack);

    // Toolbar.
    GtkWidget* toolbar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(toolbar, "toolbar");
    gtk_box_append(GTK_BOX(toolbar), toolbar_button("arrow-previous-filled", tr("previous-uri"), "win.prev-uri"));
    GtkWidget* play_pause = toolbar_button("play-large", tr("toggle-play-pause"), "win.toggle-play-pause");
    w.play_pause = keep<GtkButton>(play_pause);
    gtk_box_append(GTK_BOX(toolbar), play_pause);
    gtk_box_append(GTK_BOX(toolbar), toolbar_button("step-over", tr("next-frame", "desc"), "win.next-frame"));
    gtk_box_append(GTK_BOX(toolbar), toolbar_button("arrow-next-filled", tr("next-uri"), "win.next-uri"));
    gtk_box_append(GTK_BOX(toolbar), toolbar_button("stop-large", tr("stop"), "win.stop"));

    // The upper bound stays 0 until update_view sets it to duration_; the step of 1 and page of 10
    // are in the same unit as position_ and duration_.
    GtkAdjustment* adjustment = gtk_adjustment_new(0.0, 0.0, 0.0, 1.0, 10.0, 0.0);
    // ref_sink takes over the floating reference, so the adjustment stays alive with this handle
    // and not only with the scale.
    w.seek_adjustment = Ref<GtkAdjustment>::ref_sink(adjustment);
    GtkWidget* scale = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, adjustment);
    gtk_widget_set_hexpand(scale, TRUE);
    w.seek_scale = keep<GtkScale>(scale);
    // value-changed fires for programmatic changes too; update_view blocks seek_changed around its
    // own updates so a refresh never turns into a Seek.
    w.seek_changed = platform::gobj::connect(
        scale, "value-changed", [sender](GtkRange* range) { sender.send(msg::Seek{gtk_range_get_value(range)}); });
    gtk_box_append(GTK_BOX(toolbar), scale);

    GtkWidget* position = gtk_label_new(nullptr);
    // Both clocks show zero time until update_view fills them in.
    gtk_label_set_markup(GTK_LABEL(position), clock_markup(0.0).c_str());
    w.position_label = keep<GtkLabel>(position);
    gtk_box_append(GTK_BOX(toolbar), position);
    gtk_box_append(GTK_BOX(toolbar), gtk_label_new("/"));
    GtkWidget* duration = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(duration), clock_markup(0.0).c_str());
    w.duration_label = keep<GtkLabel>(duration);
    gtk_box_append(GTK_BOX(toolbar), duration);

    GtkWidget* volume = gtk_volume_button_new();
    g_object_set(volume, "use-symbolic", TRUE, nullptr);
    // Set before the handler is connected, so the initial volume sends no ChangeVolume; later
    // refreshes block volume_changed the same way as the seek.
    gtk_scale_button_set_value(GTK_SCALE_BUTTON(volume), 1.0);
    w.volume_button = keep<GtkScaleButton>(volume);
    w.volume_changed = platform::gobj::connect(
        volume, "value-changed", [sender](GtkScaleButton*, double value) { sender.send(msg::ChangeVolume{value}); });
    gtk_box_append(GTK_BOX(toolbar), volume);

    GtkWidget* editor_toggle = gtk_toggle_button_new();
    gtk_button_set_icon_name(GTK_BUTTON(editor_toggle), "cut");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(editor_toggle), FALSE);
    // Clicking runs the editor-show-toggle action; update_view then sets the active state from
    // editor_shown_, so the button shows App's state and not just the click.
    gtk_actionable_set_action_name(GTK_ACTIONABLE(editor_toggle), "win.editor-show-toggle");
    w.editor_toggle = keep<GtkToggleButton>(editor_toggle);
    gtk_box_append(GTK_BOX(toolbar), editor_toggle);
    gtk_box_append(GTK_BOX(content), toolbar);

    // Editor panel below the toolbar, hidden until the editor is shown.
    GtkWidget* editor_panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Hidden at first; update_view shows it together with the editor toggle's active state.
    gtk_widget_set_visible(editor_panel, FALSE);
    if (children.editor) gtk_box_append(GTK_BOX(editor_panel), children.editor);
    w.editor_panel = keep<GtkBox>(editor_panel);
    gtk_box_append(GTK_BOX(content), editor_panel);
    return w;
}

}  // namespace zyr_player::app
