// App's handlers for the problem-report and create-report dialogs.
#include "src/app/app.h"

namespace zyr_player::app {

namespace {

Ref<GtkWidget> main_window(const AppWidgets& widgets) { return Ref<GtkWidget>::ref(GTK_WIDGET(widgets.window.get())); }

}  // namespace

// The pipeline graph goes into the run directory first, so the report holds it.
void App::on(msg::ProblemReportDialogOpen, const Sender&) {
    dump_pipeline();
    problem_report_dialog_.sender().try_send(
        zyr_investigator::problem_report_dialog::problem_report_input::Present{main_window(widgets_)});
}

// Playback starts on its own only once the user has dealt with the failed runs.
void App::on(msg::ProblemReportDialogClosed, const Sender& sender) { sender.input(msg::DoAutoStart{}); }

void App::on(msg::CreateReportDialogOpen, const Sender&) {
    dump_pipeline();
    create_report_dialog_.sender().try_send(
        zyr_investigator::create_report_dialog::create_report_input::Present{main_window(widgets_)});
}

}  // namespace zyr_player::app
