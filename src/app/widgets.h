// The widget tree of the main window.
#pragma once

#include <adwaita.h>

#include "platform/component/component.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "src/app/messages.h"
#include "src/application/preferences/preferences_manager.h"

namespace zyr_player::app {

using platform::gobj::Ref;
using platform::gobj::SignalConnection;

// The root widgets of the children that sit in the window; null while a child does not exist.
struct ChildWidgets {
    GtkWidget* playlist = nullptr;
    GtkWidget* player = nullptr;
    GtkWidget* editor = nullptr;
};

// Everything the window refreshes later, held strongly: the window is finalised
// as soon as it closes, and a message handled after that must not touch freed widgets.
struct AppWidgets {
    Ref<GtkApplication> application;
    Ref<AdwApplicationWindow> window;
    Ref<GtkBox> main_box;
    Ref<AdwWindowTitle> title;
    Ref<GtkToggleButton> playlist_toggle;
    Ref<AdwToastOverlay> toast_overlay;
    Ref<AdwFlap> flap;
    Ref<GtkStack> main_stack;
    Ref<GtkOverlay> playback_page;
    Ref<GtkBox> drop_hint;
    Ref<GtkLabel> drop_hint_label;
    Ref<AdwStatusPage> error_page;
    Ref<GtkButton> play_pause;
    Ref<GtkScale> seek_scale;
    Ref<GtkAdjustment> seek_adjustment;
    SignalConnection seek_changed;
    Ref<GtkLabel> position_label;
    Ref<GtkLabel> duration_label;
    Ref<GtkScaleButton> volume_button;
    SignalConnection volume_changed;
    Ref<GtkToggleButton> editor_toggle;
    Ref<GtkBox> editor_panel;
    // Handlers that only queue messages; dropped with the widgets.
    SignalConnection playlist_toggle_clicked;
    SignalConnection flap_reveal_changed;
};

// "<span font_desc=\"monospace\">0:00:05</span>" for 5.9 seconds; negative counts as 0.
std::string clock_markup(double seconds);

// Builds the tree into `window` with the preferences' initial values.
AppWidgets build_widgets(GtkApplication* application, AdwApplicationWindow* window,
                         const application::preferences::preferences_manager::PreferencesData& preferences,
                         GMenuModel* main_menu, const ChildWidgets& children,
                         const platform::component::Sender<AppMsg>& sender);

}  // namespace zyr_player::app
