// App's handlers for the third-party licences dialog.
#include "src/app/app.h"

namespace zyr_player::app {

// Needs the licences dialog, which is not built yet.
void App::on(msg::ShowThirdPartyLicensesDialog, const Sender&) {}

}  // namespace zyr_player::app
