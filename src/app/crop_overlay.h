// The crop overlay drawn over the video while the clip editor is shown: a
// white veil with the cut rectangle cleared out of it, and the drag handles.
#pragma once

#include <cairo.h>

#include <memory>

#include "src/application/editor/state.h"
#include "zyr-player-components/src/ui/player/model.h"

namespace zyr_player::app {

// The player's overlay draw callback, with the view data locked. On every draw
// it first refreshes the state's picture-to-view mapping from the view data,
// then draws, then gives the view the cursor of the handle under the pointer.
// Draws nothing while the picture or the view has no size yet, or when the
// state is gone.
void draw_editor_overlay(cairo_t* cr, zyr_player_components::ui::player::ViewData& view,
                         const std::weak_ptr<application::editor::state::SharedEditorState>& editor_state);

}  // namespace zyr_player::app
