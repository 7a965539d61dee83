// App's handlers for the clip editor panel. The panel's own component is not
// built yet: its requests that need it are empty until it joins.
#include "src/app/app.h"

namespace zyr_player::app {

namespace {

namespace player_input = zyr_player_components::ui::player::player_input;
using zyr_player_components::ui::message_dialog::MessageDialogType;

}  // namespace

void App::on(msg::ToggleShowEditor, const Sender& sender) {
    sender.input(msg::EditorShow{!editor_shown_});
}

// The overlay on the video, where the crop rectangle is drawn, shows with the panel.
void App::on(msg::EditorShow m, const Sender&) {
    editor_shown_ = m.show;
    player_.sender().try_send(player_input::SetOverlayVisible{editor_shown_});
}

// Needs the editor: it fits its cut area to the video.
void App::on(msg::EditorRequestCutAreaAdjustment, const Sender&) {}

// Needs the editor: it takes the playback position as the cut's start.
void App::on(msg::EditorSetStartPoint, const Sender&) {}

// Needs the editor: it takes the playback position as the cut's end.
void App::on(msg::EditorSetEndPoint, const Sender&) {}

// Needs the editor and its rendering dialog.
void App::on(msg::EditorStart, const Sender&) {}

void App::on(msg::EditorError m, const Sender&) {
    show_message(MessageDialogType::Error, m.error.full());
}

// Needs the editor: it refreshes its points from the playlist.
void App::on(msg::EditorUpdate, const Sender&) {}

void App::on(msg::EditorRedrawRequest, const Sender&) {
    player_.sender().try_send(player_input::RequestOverlayRedraw{});
}

}  // namespace zyr_player::app
