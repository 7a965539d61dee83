// App's handlers for the problem-report and create-report dialogs, which are
// not built yet.
#include "src/app/app.h"

namespace zyr_player::app {

// Until the dialog exists, the pipeline graph still goes into the run directory.
void App::on(msg::ProblemReportDialogOpen, const Sender&) {
    dump_pipeline();
}

// Playback starts on its own only once the user has dealt with the failed runs.
void App::on(msg::ProblemReportDialogClosed, const Sender& sender) {
    sender.input(msg::DoAutoStart{});
}

// Until the dialog exists, the pipeline graph still goes into the run directory.
void App::on(msg::CreateReportDialogOpen, const Sender&) {
    dump_pipeline();
}

}  // namespace zyr_player::app
