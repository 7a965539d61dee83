// App's handlers for the preferences dialog.
#include "src/app/app.h"

namespace zyr_player::app {

// Needs the preferences dialog, which is not built yet.
void App::on(msg::ShowPreferencesDialog, const Sender&) {}

void App::on(child::PreferencesSetAutoPlay m, const Sender&) {
    preferences_->data.autoPlay = m.auto_play;
}

}  // namespace zyr_player::app
