// App's handlers for the third-party licences dialog.
#include "src/app/app.h"

namespace zyr_player::app {

void App::on(msg::ShowThirdPartyLicensesDialog, const Sender&) { gtk_window_present(licenses_.model().window()); }

}  // namespace zyr_player::app
