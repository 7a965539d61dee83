// The window actions of the main window: each queues one AppMsg, has its
// accelerators and a rule by AppState for when it is enabled.
#pragma once

#include <adwaita.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/component/component.h"
#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "src/app/messages.h"

namespace zyr_player::app {

using platform::gobj::Ref;
using platform::gobj::SignalConnection;

// Accelerator lists by shortcut index (0 to 16).
const std::vector<std::vector<std::string>>& shortcut_accels();

using EnableRule = bool (*)(AppState);

// One row of the action table.
struct ActionSpec {
    const char* name;  // full name: "app.quit", "win.stop"
    std::vector<std::string> accels;
    EnableRule enabled;
    AppMsg (*message)();
    // The player carries it out in its pipeline from the main thread: while
    // the player waits for its engine, the pipeline may be in a state change
    // that never ends, and the action is disabled whatever the state.
    bool reaches_pipeline = false;
};

// Every action of the main window in table order, without the audio-track action.
const std::vector<ActionSpec>& action_specs();
bool audio_track_enabled(AppState state);

// The installed actions with their rules; rules apply after every message.
struct AppActions {
    struct Installed {
        Ref<GSimpleAction> action;
        EnableRule enabled;
        SignalConnection activate;
        bool reaches_pipeline = false;
    };
    std::vector<Installed> actions;
    Ref<GSimpleAction> audio_track;

    // Whether the focus is in a text field, whose own keys must reach it.
    std::shared_ptr<bool> typing = std::make_shared<bool>(false);
    SignalConnection focus_changed;

    // `player_waits`: the player waits for its engine to answer.
    void apply_rules(AppState state, bool player_waits) const;
};

// Creates the actions: "quit" on the application, all others on the window;
// sets their accelerators on the application.
AppActions install_actions(GtkApplication* application, AdwApplicationWindow* window,
                           const platform::component::Sender<AppMsg>& sender);

// The accelerators of `accels` that a focused text field types or edits with
// (space, Ctrl+A, Ctrl+C, Ctrl+arrows) taken out.
std::vector<std::string> accels_outside_text_fields(const std::vector<std::string>& accels);

}  // namespace zyr_player::app
