// The report dialogs as children of the main window: the problem-report dialog
// at start-up holding back auto-play until it closes, and the ways to the
// create-report dialog.
#include <gtest/gtest.h>

#include <string>

#include "tests/app_harness.h"
#include "tests/support/captured_log.h"
#include "zyr-investigator/src/paths.h"

namespace zyr_player::app {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Reads only the widget's visible flag, not whether the window is mapped on screen.
bool visible(GtkWindow* window) { return gtk_widget_get_visible(GTK_WIDGET(window)); }

// Turns a null name, returned when the stack has no visible child, into an empty string, because
// building a std::string from a null pointer is undefined.
std::string page(GtkStack* stack) {
    const char* name = gtk_stack_get_visible_child_name(stack);
    return name ? name : "";
}

class AppReportDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_app_tests();
        fs::remove(preferences_file());
        // Empties the failed-runs directory so a panic record left by an earlier test cannot open
        // the problem-report dialog. directory_iterator throws if that directory does not exist.
        for (const auto& e : fs::directory_iterator(zyr_investigator::proc_dir::failed_path()))
            fs::remove_all(e.path());
        (void)log.take();
    }
    bool logged(const std::string& text) const { return !log.matching(text).empty(); }

    // Installed while the fixture is built, before SetUp runs, so the take in SetUp can discard
    // lines captured before this test.
    zyr_test::CapturedLog& log = zyr_test::CapturedLog::install();
};

TEST_F(AppReportDialogsTest, BothDialogsStartHiddenAndWithoutFailedRunsAutoStartFollows) {
    AppHarness app;
    EXPECT_FALSE(visible(app.model().problem_report_dialog().window()));
    EXPECT_FALSE(visible(app.model().create_report_dialog().window()));
    // With no failed run, nothing holds auto-start back, so DoAutoStart reaches the log on its
    // own.
    ASSERT_TRUE(run_until([&] { return logged("App message: DoAutoStart"); }));
    EXPECT_FALSE(visible(app.model().problem_report_dialog().window()));
}

// A crashed run leaves a panic record: the user is asked about it first, and
// playback starts on its own only after the dialog has gone.
TEST_F(AppReportDialogsTest, FailedRunOpensTheProblemReportDialogAndAutoStartWaitsForItsClose) {
    const fs::path run = zyr_investigator::proc_dir::failed_path() / "2025-03-04_08_00_01";
    zyr_test::write_file(run / "2025-03-04T08:00:02Z.panic", "Thread 'main' panicked at 'boom': main.cpp:1:1\n");
    AppHarness app;
    GtkWindow* dialog = app.model().problem_report_dialog().window();
    ASSERT_TRUE(run_until([&] { return visible(dialog); }));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), app.window());
    EXPECT_EQ(page(app.model().problem_report_dialog().stack()), "start");
    EXPECT_TRUE(logged("App message: ProblemReportDialogOpen"));
    // Half a second in which auto-start would show up in the log if the open dialog were not
    // holding it back.
    run_for(0.5);
    EXPECT_FALSE(logged("App message: DoAutoStart"));

    gtk_window_close(dialog);
    ASSERT_TRUE(run_until([&] { return logged("App message: DoAutoStart"); }));
    // Counted, not just found: a second ProblemReportDialogClosed would mean the close was
    // reported twice.
    EXPECT_EQ(log.matching("App message: ProblemReportDialogClosed").size(), 1u);
    EXPECT_FALSE(visible(dialog));
}

TEST_F(AppReportDialogsTest, WindowActionAndMessageDialogButtonPresentTheCreateReportDialog) {
    AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    GtkWindow* dialog = app.model().create_report_dialog().window();

    app.activate("win.create-report");
    ASSERT_TRUE(run_until([&] { return visible(dialog); }));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), app.window());
    EXPECT_EQ(page(app.model().create_report_dialog().stack()), "start");
    gtk_window_close(dialog);
    // Waits for the dialog to hide before trying the second route, so the next visibility check
    // can only be met by a fresh open.
    ASSERT_TRUE(run_until([&] { return !visible(dialog); }));

    // Emits clicked on the message dialog's create-report button, the second route to the same
    // dialog.
    g_signal_emit_by_name(app.model().message_dialog().create_report_button(), "clicked");
    ASSERT_TRUE(run_until([&] { return visible(dialog); }));
    // Expects two CreateReportDialogOpen messages, one for the window action and one for the
    // button.
    EXPECT_EQ(log.matching("App message: CreateReportDialogOpen").size(), 2u);
    gtk_window_close(dialog);
}

}  // namespace
}  // namespace zyr_player::app
