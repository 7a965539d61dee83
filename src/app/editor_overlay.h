// The crop overlay as the main window owns it: the shared editor state, the
// pointer controllers for the player's overlay drawing area, and the draw
// callback. Everything here runs on the GTK main thread.
//
// The main window keeps the only strong reference to the state; the pointer
// handlers and the draw callback hold it weakly, so they do nothing once the
// window is gone. Each user takes the state's lock for the whole of its work,
// and the state's requests are only queued, so nothing enters the lock twice.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "platform/gobj/ref.h"
#include "platform/gobj/signal.h"
#include "src/application/editor/state.h"
#include "zyr-player-components/src/ui/player/model.h"

namespace zyr_player::app {

class EditorOverlay {
public:
    // `send` receives the state's requests (update, redraw, changed cut rectangle).
    explicit EditorOverlay(application::editor::state::EditorEventSink send);
    EditorOverlay(EditorOverlay&&) = default;
    EditorOverlay& operator=(EditorOverlay&&) = default;

    // For PlayerComponentInit. The drag gesture (button 1) claims its sequence
    // only when it starts on a handle, so elsewhere the view still pans.
    zyr_player_components::ui::player::DrawCallback draw_callback() const;
    platform::gobj::Ref<GtkEventController> drag_controller() const;
    platform::gobj::Ref<GtkEventController> motion_controller() const;

    // The cut rectangle set to the whole picture within the encoding limits,
    // with the handles laid out for it; the caller sends it on and redraws.
    application::editor::Rectangle adjust_cut_area();

    // The overlay goes out of sight (the editor is hidden): a drag in progress
    // ends, and the view gets its own cursor back rather than keeping a resize
    // cursor over the picture.
    void hide(zyr_player_components::ui::player::SharedViewData& view);

    const std::shared_ptr<application::editor::state::SharedEditorState>& state() const { return state_; }

private:
    std::shared_ptr<application::editor::state::SharedEditorState> state_;
    platform::gobj::Ref<GtkGesture> drag_;
    platform::gobj::Ref<GtkEventController> motion_;
    std::vector<platform::gobj::SignalConnection> connections_;
};

}  // namespace zyr_player::app
