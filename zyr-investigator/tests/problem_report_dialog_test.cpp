// The problem-report dialog in a real window over this process's failed runs:
// export, the move to the trash, their errors, Escape, and the close it reports.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "zyr-investigator/src/problem_report_dialog/model.h"
#include "zyr-investigator/tests/report_dialog_support.h"
#include "zyr-investigator/tests/zip_entries.h"

namespace zyr_investigator::problem_report_dialog {
namespace {

namespace fs = std::filesystem;
using platform::component::Builder;
using zyr_test::run_until;
using zyr_test::visible_page;

// Counts the closes the dialog reports.
class Closes final : public platform::component::detail::Inbox<ProblemReportDialogOutput> {
public:
    // Every pushed output is counted, whatever its value, and returning true accepts it.
    bool push(ProblemReportDialogOutput&&) override {
        ++count;
        return true;
    }
    // Always reports the inbox as open, so forwarding never stops.
    bool closed() const override { return false; }
    // Read by the test's run_until predicates while outputs are pushed, hence atomic.
    std::atomic<int> count{0};
};

struct Dialog {
    // Shared so that the Sender built from it keeps the counter alive for as long as the
    // controller forwards to it.
    std::shared_ptr<Closes> closes = std::make_shared<Closes>();
    // The second launch value is the file-name stem, which yields zyr_player_problem_report.zip
    // below. forward passes each output through unchanged to closes.
    platform::component::Controller<ProblemReportDialog> dialog =
        Builder<ProblemReportDialog>()
            .launch({"ZYR Player", "zyr_player"})
            .forward(platform::component::Sender<ProblemReportDialogOutput>(closes),
                     [](ProblemReportDialogOutput o) { return o; });
    Ref<GtkWindow> parent = Ref<GtkWindow>::ref(GTK_WINDOW(gtk_window_new()));

    // The dialog goes before its parent window, as the main window's children do.
    ~Dialog() {
        // The controller is reset first so the dialog, which is transient for parent, is gone
        // before parent is destroyed.
        dialog.reset();
        gtk_window_destroy(parent.get());
    }
    const ProblemReportDialog& model() const { return dialog.model(); }
    GtkWindow* window() const { return model().window(); }
    bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(window())); }
    std::string page() const { return visible_page(model().stack()); }
    void present() {
        // Present carries the parent widget, for which the dialog becomes transient, as
        // WindowFrameAndStartPage checks.
        dialog.emit(problem_report_input::Present{Ref<GtkWidget>::ref(GTK_WIDGET(parent.get()))});
        // Presenting completes on the main loop, which run_until turns until the window shows the
        // start page.
        ASSERT_TRUE(run_until([&] { return visible() && page() == "start"; }));
    }
    void export_to(const fs::path& path) {
        // Sends CreateReport straight in as a private message with the path a chooser would give,
        // bypassing the file chooser.
        dialog.emit(problem_report_input::PrivateMessage{problem_report_private::CreateReport{path}});
    }
    std::string title(GtkWidget* page) const { return adw_status_page_get_title(ADW_STATUS_PAGE(page)); }
};

class ProblemReportDialogTest : public ::testing::Test {
protected:
    // Report dialogs are set up once per suite.
    static void SetUpTestSuite() { zyr_test::set_up_report_dialogs(); }
    // Each test starts with no failed runs, so only the runs it makes are exported or trashed.
    void SetUp() override { zyr_test::clear_failed_runs(); }
    // A fresh output folder per test, so the archive paths never collide across tests.
    zyr_test::TempDir out;
};

TEST_F(ProblemReportDialogTest, WindowFrameAndStartPage) {
    Dialog d;
    EXPECT_FALSE(d.visible());
    EXPECT_EQ(gtk_window_get_title(d.window()), std::string("Problem report"));
    // Modal, hidden rather than destroyed on close, with an 800 by 300 size request.
    EXPECT_TRUE(gtk_window_get_modal(d.window()));
    EXPECT_TRUE(gtk_window_get_hide_on_close(d.window()));
    int width = 0, height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(d.window()), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 300);
    d.present();
    // The transient parent is set only by present, so it is checked after it.
    EXPECT_EQ(gtk_window_get_transient_for(d.window()), d.parent.get());
    EXPECT_EQ(d.model().file_name(), "zyr_player_problem_report.zip");
    EXPECT_EQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(d.model().choose_file_row())),
              std::string("Choose report file..."));
    EXPECT_EQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(d.model().move_to_trash_row())),
              std::string("Move to trash"));
    // The trash row carries the "error" CSS class.
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(d.model().move_to_trash_row()), "error"));
}

TEST_F(ProblemReportDialogTest, ExportWritesTheFailedRunsRemovesThemAndNamesTheFile) {
    zyr_test::make_failed_run("2025-03-04_08_00_01");
    Dialog d;
    d.present();
    const fs::path archive = out / "problem.zip";
    d.export_to(archive);
    ASSERT_TRUE(run_until([&] { return d.page() == "success"; }));
    const auto names = zyr_test::names_of(zyr_test::read_zip(archive));
    // Archive names start at the data directory's zyrplayer folder, then proc_failed and the run's
    // folder.
    EXPECT_NE(std::find(names.begin(), names.end(), "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log"),
              names.end());
    // A successful export removes the failed runs it wrote.
    EXPECT_TRUE(zyr_test::failed_runs_empty());
    const std::string text = zyr_test::description(d.model().success_page());
    EXPECT_NE(text.find("The report file saved to '" + archive.string() + "'"), std::string::npos) << text;
    // The success description includes the mail link, whose subject appears percent-encoded.
    EXPECT_NE(text.find("Problem%20report%20file%20for%20ZYR%20Player"), std::string::npos) << text;
    // Success leaves the dialog open, and no close is reported.
    EXPECT_EQ(d.closes->count, 0);
}

// An export that finds no failed run writes nothing and succeeds; the dialog
// must not claim a file was saved, whether or not one stood at that path before.
TEST_F(ProblemReportDialogTest, ExportThatWroteNothingShowsTheError) {
    for (const bool file_existed : {false, true}) {
        SCOPED_TRACE(file_existed ? "a file stood there" : "no file there");
        Dialog d;
        d.present();
        const fs::path archive = out / (file_existed ? "old.zip" : "new.zip");
        if (file_existed) zyr_test::write_file(archive, "kept");
        d.export_to(archive);
        ASSERT_TRUE(run_until([&] { return d.page() == "error"; }));
        EXPECT_EQ(d.title(d.model().error_page()), "Report creation failed");
        EXPECT_EQ(zyr_test::description(d.model().error_page()), "No bug reports are available, nothing exported");
        // With no runs, the file is neither created nor touched: an existing one keeps its
        // contents.
        EXPECT_EQ(fs::exists(archive), file_existed);
        if (file_existed) {
            EXPECT_EQ(zyr_test::read_file(archive), "kept");
        }
    }
}

TEST_F(ProblemReportDialogTest, FailedExportShowsTheErrorAndEscapeGoesBackThenCloses) {
    zyr_test::make_failed_run("2025-03-04_08_00_01");
    Dialog d;
    d.present();
    // The "missing" folder does not exist, so the archive cannot be created while a failed run is
    // still available.
    const fs::path archive = out / "missing" / "p.zip";
    d.export_to(archive);
    ASSERT_TRUE(run_until([&] { return d.page() == "error"; }));
    EXPECT_EQ(d.title(d.model().error_page()), "Report creation failed");
    const std::string text = zyr_test::description(d.model().error_page());
    // The description is markup, so the quotes from the error text appear escaped as &apos;.
    EXPECT_NE(text.find("Cannot create archive &apos;" + archive.string() + "&apos;"), std::string::npos) << text;
    // A failed export keeps the failed runs.
    EXPECT_FALSE(zyr_test::failed_runs_empty());

    // press_key returns whether the key was handled. On the error page, Escape goes back to the
    // start page with a right slide instead of closing.
    EXPECT_TRUE(zyr_test::press_key(d.window(), GDK_KEY_Escape));
    ASSERT_TRUE(run_until([&] { return d.page() == "start"; }));
    EXPECT_EQ(gtk_stack_get_transition_type(d.model().stack()), GTK_STACK_TRANSITION_TYPE_SLIDE_RIGHT);
    EXPECT_TRUE(d.visible());
    EXPECT_EQ(d.closes->count, 0);

    // An unhandled key returns false.
    EXPECT_FALSE(zyr_test::press_key(d.window(), GDK_KEY_a));
    // On the start page, Escape hides the window, and exactly one close is reported.
    EXPECT_TRUE(zyr_test::press_key(d.window(), GDK_KEY_Escape));
    ASSERT_TRUE(run_until([&] { return !d.visible(); }));
    ASSERT_TRUE(run_until([&] { return d.closes->count == 1; }));
}

TEST_F(ProblemReportDialogTest, BackRowReturnsToTheStartPage) {
    zyr_test::make_failed_run("2025-03-04_08_00_01");
    Dialog d;
    d.present();
    d.export_to(out / "missing" / "p.zip");
    ASSERT_TRUE(run_until([&] { return d.page() == "error"; }));
    EXPECT_EQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(d.model().back_row())), std::string("Back"));
    zyr_test::activate(d.model().back_row());
    ASSERT_TRUE(run_until([&] { return d.page() == "start"; }));
}

// Each page gives the keyboard to its main action, so Return takes it; the
// success page has none, and no row of a hidden page keeps the focus.
TEST_F(ProblemReportDialogTest, EachPageGivesTheKeyboardToItsMainAction) {
    zyr_test::make_failed_run("2025-03-04_08_00_01");
    Dialog d;
    // Read again at each check, since the focus moves with the page.
    const auto focus = [&] { return gtk_window_get_focus(d.window()); };
    d.present();
    EXPECT_EQ(focus(), GTK_WIDGET(d.model().choose_file_row()));
    d.export_to(out / "missing" / "p.zip");
    ASSERT_TRUE(run_until([&] { return d.page() == "error"; }));
    EXPECT_EQ(focus(), GTK_WIDGET(d.model().back_row()));
    zyr_test::activate(d.model().back_row());
    ASSERT_TRUE(run_until([&] { return d.page() == "start"; }));
    EXPECT_EQ(focus(), GTK_WIDGET(d.model().choose_file_row()));
    d.export_to(out / "p.zip");
    ASSERT_TRUE(run_until([&] { return d.page() == "success"; }));
    // The success page has no action row, so nothing has the focus. A row of a hidden page that
    // kept it would show up here as non-null.
    EXPECT_EQ(focus(), nullptr);
}

TEST_F(ProblemReportDialogTest, MoveToTrashPutsTheRunsIntoTheTrashAndClosesOnce) {
    const fs::path run = zyr_test::make_failed_run("2025-03-04_08_00_01");
    Dialog d;
    d.present();
    zyr_test::activate(d.model().move_to_trash_row());
    // Waits up to 5 s, since trashing moves files. On a timeout it prints the page and error text.
    ASSERT_TRUE(run_until([&] { return !d.visible(); }, 5))
        << d.page() << ": " << zyr_test::description(d.model().error_page());
    // Turns the loop another 0.2 s so that a second, unwanted close would be counted.
    zyr_test::run_for(0.2);
    EXPECT_EQ(d.closes->count, 1);
    EXPECT_FALSE(fs::exists(run));
    // The trash is under the process home's data folder: files/ holds the moved run and info/
    // holds one .trashinfo per item.
    const fs::path trash = zyr_test::process_home() / "data" / "Trash";
    EXPECT_TRUE(fs::exists(trash / "files" / run.filename() / "zyr_player.log"));
    EXPECT_TRUE(fs::exists(trash / "info" / (run.filename().string() + ".trashinfo")));
}

TEST_F(ProblemReportDialogTest, FailedMoveToTrashShowsTheErrorAndKeepsTheWindow) {
    const fs::path run = zyr_test::make_failed_run("2025-03-04_08_00_09");
    // A file where the trash's "files" folder belongs makes every move fail.
    const fs::path trash = zyr_test::process_home() / "data" / "Trash";
    fs::remove_all(trash);
    // Putting a plain file in place of the trash folder means neither files/ nor info/ can be
    // made.
    zyr_test::write_file(trash, "not a folder");
    Dialog d;
    d.present();
    zyr_test::activate(d.model().move_to_trash_row());
    ASSERT_TRUE(run_until([&] { return d.page() == "error"; }));
    // Removed as soon as the error shows, so later tests get a working trash.
    fs::remove(trash);
    EXPECT_EQ(d.title(d.model().error_page()), "Move to trash failed");
    EXPECT_NE(zyr_test::description(d.model().error_page()).find("Cannot move failed executions to trash"),
              std::string::npos);
    EXPECT_TRUE(d.visible());
    EXPECT_EQ(d.closes->count, 0);
    // The run stays where it was.
    EXPECT_TRUE(fs::exists(run));
}

}  // namespace
}  // namespace zyr_investigator::problem_report_dialog
