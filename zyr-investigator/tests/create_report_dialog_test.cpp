// The create-report dialog in a real window over this process's run
// directories: its pages, the archive its worker writes, one report at a
// time, and the folder it hands to the desktop opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/captured_log.h"
#include "zyr-investigator/src/create_report_dialog/model.h"
#include "zyr-investigator/tests/report_dialog_support.h"
#include "zyr-investigator/tests/zip_entries.h"

namespace zyr_investigator::create_report_dialog {
namespace {

namespace fs = std::filesystem;
using platform::component::Builder;
using zyr_test::run_until;
using zyr_test::visible_page;

// Owns one launched create-report dialog and a parent window for it, and drives them the way the
// tests need. Inputs are emitted on the controller, and every wait pumps the main loop through
// run_until until a condition holds or the wait gives up and returns false.
struct Dialog {
    platform::component::Controller<CreateReportDialog> dialog =
        Builder<CreateReportDialog>().launch({"ZYR Player", "zyr_player"}).detach();
    Ref<GtkWindow> parent = Ref<GtkWindow>::ref(GTK_WINDOW(gtk_window_new()));

    // The dialog goes before its parent window, as the main window's children do.
    ~Dialog() {
        // The save-file chooser may still be showing after open_chooser, and model() can only be
        // reached while the controller lives, so the chooser is hidden before the reset.
        gtk_native_dialog_hide(model().save_dialog());
        dialog.reset();
        gtk_window_destroy(parent.get());
    }
    const CreateReportDialog& model() const { return dialog.model(); }
    GtkWindow* window() const { return model().window(); }
    bool visible() const { return gtk_widget_get_visible(GTK_WIDGET(window())); }
    std::string page() const { return visible_page(model().stack()); }
    // A page counts as reached only once no report is being written either. A success page shown
    // while queued requests still run is therefore not taken as the end. The result is false when
    // the wait gives up.
    bool wait_for_page(const std::string& name) {
        return run_until([&] { return page() == name && !model().writing(); });
    }
    void present() {
        dialog.emit(create_report_input::Present{Ref<GtkWidget>::ref(GTK_WIDGET(parent.get()))});
        // An ASSERT failure here returns only from present, not from the calling test. The wait
        // covers both the window showing and the stack landing on its start page.
        ASSERT_TRUE(run_until([&] { return visible() && page() == "start"; }));
    }
    void create(const fs::path& path) {
        // Sends the path straight to the model as if the save-file chooser had answered with it,
        // so no chooser is opened.
        dialog.emit(create_report_input::PrivateMessage{create_report_private::CreateReport{path}});
    }
    // Opens the save-file dialog and returns the name it proposes; it stays open.
    std::string open_chooser() {
        dialog.emit(create_report_input::PrivateMessage{create_report_private::OpenFileChooser{}});
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(model().save_dialog());
        std::string name;
        // The native chooser shows and fills in its name asynchronously, so this polls until it is
        // visible with a non-empty current name. On a timeout the expectation fails and an empty
        // name is returned.
        EXPECT_TRUE(run_until([&] {
            // The name is read only while the chooser is visible. GLib hands back a newly
            // allocated string, which g_free releases below; g_free ignores a null.
            char* current = gtk_native_dialog_get_visible(model().save_dialog())
                                ? gtk_file_chooser_get_current_name(chooser)
                                : nullptr;
            name = current ? current : "";
            g_free(current);
            return !name.empty();
        }));
        return name;
    }
    std::string proposed_name() {
        std::string name = open_chooser();
        // Hidden again so that the next step, or the destructor, starts from a closed chooser.
        gtk_native_dialog_hide(model().save_dialog());
        return name;
    }
};

class CreateReportDialogTest : public ::testing::Test {
protected:
    // Report-dialog setup runs once for the whole suite. The failed runs are cleared before each
    // test, so every test archives only the runs it made itself; out is a fresh temporary folder
    // for each test.
    static void SetUpTestSuite() { zyr_test::set_up_report_dialogs(); }
    void SetUp() override { zyr_test::clear_failed_runs(); }
    zyr_test::TempDir out;
};

// Lists the entry names of the zip at the given path; folders appear with their trailing slash, as
// the checks below rely on.
std::vector<std::string> names_in(const fs::path& archive) { return zyr_test::names_of(zyr_test::read_zip(archive)); }

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(CreateReportDialogTest, WindowFrameAndStartPage) {
    Dialog d;
    // These are checked before the dialog is presented, so they hold from construction on.
    EXPECT_FALSE(d.visible());
    EXPECT_EQ(gtk_window_get_title(d.window()), std::string("Create report file"));
    EXPECT_TRUE(gtk_window_get_modal(d.window()));
    EXPECT_TRUE(gtk_window_get_hide_on_close(d.window()));
    EXPECT_TRUE(gtk_window_get_destroy_with_parent(d.window()));
    int width = 0, height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(d.window()), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 340);
    d.present();
    EXPECT_EQ(gtk_window_get_transient_for(d.window()), d.parent.get());
    EXPECT_EQ(gtk_native_dialog_get_transient_for(d.model().save_dialog()), d.parent.get());
    EXPECT_EQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(d.model().choose_file_row())),
              std::string("Choose report file..."));
    // With no earlier choice, the chooser proposes a bare file name rather than a path; compare
    // the full path it proposes after a failure in the next test.
    EXPECT_EQ(d.proposed_name(), "zyr_player_report.zip");
}

TEST_F(CreateReportDialogTest, WritesTheCurrentAndTheFailedRunsThenShowsWhereWithTheNameEscaped) {
    zyr_test::make_failed_run("2025-03-04_08_00_01");
    Dialog d;
    d.present();
    const fs::path archive = out / "a&b.zip";
    // Holding the hook keeps the report worker from finishing, so the progress page and its
    // spinner can be seen while exactly one report runs; release lets it complete.
    zyr_test::ReportHook::instance().hold();
    d.create(archive);
    ASSERT_TRUE(run_until([&] { return d.page() == "progress" && zyr_test::ReportHook::instance().running() == 1; }));
    EXPECT_TRUE(gtk_spinner_get_spinning(d.model().spinner()));
    zyr_test::ReportHook::instance().release();
    ASSERT_TRUE(d.wait_for_page("success"));

    // Entries for this process's run sit under zyrplayer/proc/ and its run folder's name, and
    // failed runs sit under zyrplayer/proc_failed/.
    const std::string run = "zyrplayer/proc/" + proc_dir::run_dir().filename().string() + "/";
    const auto names = names_in(archive);
    EXPECT_TRUE(contains(names, run + "sysinfo.txt")) << testing::PrintToString(names);
    EXPECT_TRUE(contains(names, "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log"));
    // The report deletes the failed runs it archived, so none are left.
    EXPECT_TRUE(zyr_test::failed_runs_empty());
    const std::string text = zyr_test::description(d.model().success_page());
    // The "&" in the chosen name appears as "&amp;" in the page description, escaped as markup,
    // while the quotes around the path stay plain.
    EXPECT_NE(text.find("The report file saved to '" + (out / "a&amp;b.zip").string() + "'"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<a href=\"mailto:"), std::string::npos) << text;
}

// A failed report lets the user choose again, starting from the name they chose;
// presenting the dialog again starts over with the default name and no animation.
TEST_F(CreateReportDialogTest, FailureShowsTheErrorAndOffersTheChosenPathAgainUntilPresented) {
    Dialog d;
    d.present();
    // The folder "missing" is never created, so creating the archive fails with errno 2. The page
    // shows it in its "(os error 2)" form, with the quotes escaped as "&apos;".
    const fs::path archive = out / "missing" / "r.zip";
    d.create(archive);
    ASSERT_TRUE(d.wait_for_page("error"));
    const std::string text = zyr_test::description(d.model().error_page());
    EXPECT_NE(text.find("Cannot create archive &apos;" + archive.string() + "&apos;"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory (os error 2)"), std::string::npos) << text;
    // After a failure the chooser proposes the whole path that was chosen, not the default bare
    // name.
    EXPECT_EQ(d.proposed_name(), archive.string());

    d.present();
    // Presenting sets the stack transition to none, so the return to the start page is not
    // animated.
    EXPECT_EQ(gtk_stack_get_transition_type(d.model().stack()), GTK_STACK_TRANSITION_TYPE_NONE);
    EXPECT_EQ(d.proposed_name(), "zyr_player_report.zip");
}

// Each page gives the keyboard to its main action, so Return takes it (on the
// success page: open the folder); the progress page has none.
TEST_F(CreateReportDialogTest, EachPageGivesTheKeyboardToItsMainAction) {
    Dialog d;
    // Read on each call, since the focus moves with every page.
    const auto focus = [&] { return gtk_window_get_focus(d.window()); };
    d.present();
    EXPECT_EQ(focus(), GTK_WIDGET(d.model().choose_file_row()));
    zyr_test::ReportHook::instance().hold();
    d.create(out / "r.zip");
    ASSERT_TRUE(run_until([&] { return d.page() == "progress" && zyr_test::ReportHook::instance().running() == 1; }));
    // The progress page holds no focus at all, so Return does nothing while a report is being
    // written.
    EXPECT_EQ(focus(), nullptr);
    zyr_test::ReportHook::instance().release();
    ASSERT_TRUE(d.wait_for_page("success"));
    EXPECT_EQ(focus(), GTK_WIDGET(d.model().open_directory_row()));
    // A second report is started straight from the success page; its failure moves the focus to
    // the row for choosing another file.
    d.create(out / "missing" / "r.zip");
    ASSERT_TRUE(d.wait_for_page("error"));
    EXPECT_EQ(focus(), GTK_WIDGET(d.model().choose_other_file_row()));
    d.present();
    EXPECT_EQ(focus(), GTK_WIDGET(d.model().choose_file_row()));
}

TEST_F(CreateReportDialogTest, SaveDialogAnswerStartsTheReportAndCancelChangesNothing) {
    Dialog d;
    d.present();
    d.open_chooser();
    gtk_native_dialog_hide(d.model().save_dialog());
    // The chooser is hidden first and its response emitted by hand, as a cancel. After 0.2 s of
    // main loop the dialog must still be on its start page.
    g_signal_emit_by_name(d.model().save_dialog(), "response", GTK_RESPONSE_CANCEL);
    zyr_test::run_for(0.2);
    EXPECT_EQ(d.page(), "start");

    d.open_chooser();
    // g_file_new_for_path returns a new reference, which is released once the chooser has been
    // given the folder.
    GFile* folder = g_file_new_for_path(out.path().c_str());
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d.model().save_dialog()), folder, nullptr));
    g_object_unref(folder);
    // The chooser changes folder when it has loaded it.
    fs::path archive;
    ASSERT_TRUE(run_until([&] {
        // Each poll frees the path string and drops the reference that gtk_file_chooser_get_file
        // returned, so the loop leaks nothing however often it runs.
        GFile* chosen = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d.model().save_dialog()));
        char* path = chosen ? g_file_get_path(chosen) : nullptr;
        archive = path ? path : "";
        g_free(path);
        if (chosen) g_object_unref(chosen);
        return archive == out / "zyr_player_report.zip";
    })) << archive;
    ASSERT_EQ(archive, out / "zyr_player_report.zip");
    // The accept response is emitted while the chooser is still shown, and the chooser is hidden
    // only afterwards, the reverse of the cancel case above.
    g_signal_emit_by_name(d.model().save_dialog(), "response", GTK_RESPONSE_ACCEPT);
    gtk_native_dialog_hide(d.model().save_dialog());
    ASSERT_TRUE(d.wait_for_page("success"));
    EXPECT_TRUE(fs::exists(archive));
    // The model keeps the accepted path as its file name.
    EXPECT_EQ(d.model().file_name(), archive.string());
}

TEST_F(CreateReportDialogTest, ClosingTheWindowWhileWritingStillWritesTheArchive) {
    Dialog d;
    d.present();
    const fs::path archive = out / "closed.zip";
    zyr_test::ReportHook::instance().hold();
    d.create(archive);
    ASSERT_TRUE(run_until([&] { return zyr_test::ReportHook::instance().running() == 1; }));
    // Escape only hides the window, which is set to hide on close. The model and its worker live
    // on, so the held report still finishes on the hidden dialog.
    EXPECT_TRUE(zyr_test::press_key(d.window(), GDK_KEY_Escape));
    ASSERT_TRUE(run_until([&] { return !d.visible(); }));
    zyr_test::ReportHook::instance().release();
    ASSERT_TRUE(d.wait_for_page("success"));
    EXPECT_FALSE(d.visible());
    // The run folder's own entry, with its trailing slash, shows that this process's run was
    // archived.
    EXPECT_TRUE(contains(names_in(archive), "zyrplayer/proc/" + proc_dir::run_dir().filename().string() + "/"));
}

// The report deletes the failed runs it archived: a second report started
// beside the first would archive the same runs and race on deleting them.
TEST_F(CreateReportDialogTest, ASecondRequestWaitsForTheFirstAndOnlyTheLastIsShown) {
    zyr_test::make_failed_run("2025-03-04_08_00_01");
    Dialog d;
    d.present();
    auto& hook = zyr_test::ReportHook::instance();
    // The hook counts calls across the whole process, so only the calls made from here on are
    // compared.
    const int calls_before = hook.calls();
    hook.hold();
    d.create(out / "first.zip");
    ASSERT_TRUE(run_until([&] { return hook.running() == 1; }));
    // Presenting again while the first report is held keeps the progress page, as checked below.
    d.present();
    d.create(out / "second.zip");
    d.create(out / "third.zip");
    // After 0.3 s only the first report has called the hook; the second and third are still
    // waiting their turn.
    zyr_test::run_for(0.3);
    EXPECT_EQ(hook.calls(), calls_before + 1);
    EXPECT_EQ(d.page(), "progress");

    hook.release();
    // All three run in the end, one after another, which most_at_once confirms.
    ASSERT_TRUE(run_until([&] { return hook.calls() == calls_before + 3 && !d.model().writing(); }));
    ASSERT_TRUE(d.wait_for_page("success"));
    EXPECT_EQ(hook.most_at_once(), 1);
    EXPECT_TRUE(contains(names_in(out / "first.zip"), "zyrplayer/proc_failed/2025-03-04_08_00_01/"));
    // The first report deleted the failed run, so the second finds none to archive.
    EXPECT_FALSE(contains(names_in(out / "second.zip"), "zyrplayer/proc_failed/2025-03-04_08_00_01/"));
    EXPECT_TRUE(fs::exists(out / "third.zip"));
    // Only the last request's file is named on the success page.
    EXPECT_NE(zyr_test::description(d.model().success_page()).find("third.zip"), std::string::npos);
}

// The handler writes the address it is given into a file: the desktop opener
// as a file manager would see it.
void install_directory_handler(const fs::path& data_home, const fs::path& record) {
    const fs::path script = data_home / "record-open";
    // The script writes its first argument, with no line end, into the record file.
    // fs::permissions below replaces the mode, so only the owner can read, write and run the
    // script.
    zyr_test::write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    // Declares the script as an application for folders, with %u passing the address it is opened
    // with.
    zyr_test::write_file(data_home / "applications" / "record-open.desktop",
                         "[Desktop Entry]\nType=Application\nName=Record open\nExec=" + script.string() +
                             " %u\nMimeType=inode/directory;\n");
    zyr_test::write_file(data_home / "applications" / "mimeapps.list",
                         "[Default Applications]\ninode/directory=record-open.desktop\n");
}

TEST_F(CreateReportDialogTest, OpenDirectoryHandsTheFolderToTheDesktopOpenerOrWarns) {
    auto& log = zyr_test::CapturedLog::install();
    Dialog d;
    d.present();
    const fs::path folder = out / "reports";
    fs::create_directories(folder);
    d.create(folder / "r.zip");
    ASSERT_TRUE(d.wait_for_page("success"));
    EXPECT_EQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(d.model().open_directory_row())),
              std::string("Open directory"));

    (void)log.take();
    // With no folder handler installed yet, activating the row only logs a warning under the
    // widget's log target. The warning names the folder with a trailing slash, and the dialog
    // stays on its success page.
    zyr_test::activate(d.model().open_directory_row());
    const std::string warning = "Cannot open directory " + folder.string() + "/: ";
    ASSERT_TRUE(run_until([&] { return !log.matching(warning).empty(); })) << "no warning";
    // rfind from position 0 can only match at the start, so this checks that the record begins
    // with the prefix.
    EXPECT_EQ(log.matching(warning).front().rfind("WARN [zyr_investigator::create_report_dialog::widget] ", 0), 0u)
        << log.matching(warning).front();
    EXPECT_EQ(d.page(), "success");
    EXPECT_TRUE(d.visible());

    const fs::path record = out / "opened";
    install_directory_handler(zyr_test::process_home() / "data", record);
    // The new handler becomes the default only once GIO has picked up the new files, so this polls
    // until the default for folders is record-open.desktop.
    ASSERT_TRUE(run_until([&] {
        GAppInfo* info = g_app_info_get_default_for_type("inode/directory", FALSE);
        const bool ours = info && std::string(g_app_info_get_id(info)) == "record-open.desktop";
        if (info) g_object_unref(info);
        return ours;
    }));
    zyr_test::activate(d.model().open_directory_row());
    ASSERT_TRUE(run_until([&] { return fs::exists(record) && !zyr_test::read_file(record).empty(); }));
    // The handler receives the folder's path without the trailing slash that the warning shows.
    EXPECT_EQ(zyr_test::read_file(record), folder.string());
}

}  // namespace
}  // namespace zyr_investigator::create_report_dialog
