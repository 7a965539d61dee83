// The ready-made file dialogs answered for real: without a desktop portal
// GtkFileChooserNative shows GTK's own dialog, which the test answers.
#include "platform/component/file_dialogs.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/component/application.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"

namespace platform::component {
namespace {

namespace fs = std::filesystem;

using zyr_test::run_until;

// Collects the dialogs' answers.
struct Answers {
    using Init = std::vector<std::string>*;
    using Input = std::string;
    // The root widget is never shown; Answers only collects the strings forwarded to it.
    static GtkWidget* init_root() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
    Answers(Init log, GtkWidget*, const ComponentSender<Answers>&) : log(log) {}
    void update(std::string text, const ComponentSender<Answers>&) { log->push_back(std::move(text)); }
    std::vector<std::string>* log;
};

// The dialog GTK shows in place of a portal's.
GtkDialog* shown_chooser_dialog() {
    // The list model is not owned here; g_list_model_get_item adds a reference, which is dropped
    // at once, and only the pointer is used.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        g_object_unref(window);
        // Only a visible file chooser counts, so run_until waits until the dialog is actually
        // shown.
        if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) return GTK_DIALOG(window);
    }
    // Nothing is shown yet; callers poll again through run_until.
    return nullptr;
}

class FileDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zyr_test::init_gtk(); }
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array, not a
        // literal.
        char pattern[] = "/tmp/zyr_dialogs_XXXXXX";
        dir = mkdtemp(pattern);
        // A one-byte file for the open dialog to select.
        std::ofstream(dir / "clip.mkv") << "x";
    }
    // Removes the directory together with anything a test saved into it.
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::vector<std::string> log;
    // Member initialisers run for each test, so every test forwards into a fresh Answers and a
    // fresh log.
    Controller<Answers> answers = Builder<Answers>().launch(&log).detach();
    // Only a transient-for target for the dialogs; it is never presented.
    Ref<GtkWindow> parent = Ref<GtkWindow>::ref(GTK_WINDOW(gtk_window_new()));
};

// "accept" followed by each chosen path, separated by spaces, or "cancel" for any other response.
std::string describe(OpenDialogResponse response) {
    if (auto* accept = std::get_if<OpenDialogAccept>(&response)) {
        std::string text = "accept";
        for (const auto& path : accept->paths) text += " " + path.string();
        return text;
    }
    return "cancel";
}

TEST_F(FileDialogsTest, OpenDialogAnswersWithTheChosenPathsOrCancel) {
    // The first filter given is expected to become the chooser's current filter.
    auto filters = std::vector<Ref<GtkFileFilter>>{file_filter("Matroska", {"video/x-matroska"}, {}, {"mkv"}),
                                                   file_filter("All files", {}, {"*"})};
    auto dialog = Builder<OpenDialog>()
                      .transient_for(parent.get())
                      .launch(OpenDialogSettings{.multiple = true, .create_folders = false, .filters = filters})
                      .forward(answers.sender(), describe);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.widget());
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
    EXPECT_FALSE(gtk_file_chooser_get_create_folders(chooser));
    EXPECT_EQ(gtk_file_chooser_get_filter(chooser), filters[0].get());
    EXPECT_STREQ(gtk_file_chooser_native_get_accept_label(GTK_FILE_CHOOSER_NATIVE(chooser)), "Open");
    EXPECT_EQ(gtk_native_dialog_get_transient_for(GTK_NATIVE_DIALOG(chooser)), parent.get());

    // Open shows the dialog; its answer reaches the log only through the forward to Answers.
    dialog.emit(OpenDialog::Open{});
    ASSERT_TRUE(run_until([] { return shown_chooser_dialog() != nullptr; }));
    auto file = Ref<GFile>::take(g_file_new_for_path((dir / "clip.mkv").c_str()));
    ASSERT_TRUE(gtk_file_chooser_set_file(chooser, file.get(), nullptr));
    // Keeps the loop running until the chooser reports exactly the one selected file, before the
    // dialog is accepted.
    ASSERT_TRUE(run_until([&] {
        auto files = Ref<GListModel>::take(gtk_file_chooser_get_files(chooser));
        return g_list_model_get_n_items(files.get()) == 1;
    }));
    gtk_dialog_response(shown_chooser_dialog(), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(run_until([&] { return log.size() == 1; }));
    EXPECT_EQ(log[0], "accept " + (dir / "clip.mkv").string());

    // A second Open on the same dialog must work after the first answer.
    dialog.emit(OpenDialog::Open{});
    ASSERT_TRUE(run_until([] { return shown_chooser_dialog() != nullptr; }));
    gtk_dialog_response(shown_chooser_dialog(), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(run_until([&] { return log.size() == 2; }));
    EXPECT_EQ(log[1], "cancel");
}

TEST_F(FileDialogsTest, SaveDialogProposesTheNameAndAnswersWithThePath) {
    auto dialog = Builder<SaveDialog>()
                      .transient_for(parent.get())
                      .launch(SaveDialogSettings{.title = "Editor destination"})
                      .forward(answers.sender(), [](SaveDialogResponse response) -> std::string {
                          if (auto* accept = std::get_if<SaveDialogAccept>(&response))
                              return "accept " + accept->path.string();
                          return "cancel";
                      });
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.widget());
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_STREQ(gtk_native_dialog_get_title(GTK_NATIVE_DIALOG(chooser)), "Editor destination");

    auto folder = Ref<GFile>::take(g_file_new_for_path(dir.c_str()));
    // The folder is set before SaveAs, so the proposed name resolves inside the test directory.
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, folder.get(), nullptr));
    // SaveAs carries the proposed file name shown in the dialog.
    dialog.emit(SaveDialog::SaveAs{"converted.mkv"});
    ASSERT_TRUE(run_until([] { return shown_chooser_dialog() != nullptr; }));
    EXPECT_STREQ(gtk_file_chooser_get_current_name(chooser), "converted.mkv");
    // The way a user accepts: the dialog first checks the typed name.
    gtk_widget_activate(gtk_dialog_get_widget_for_response(shown_chooser_dialog(), GTK_RESPONSE_ACCEPT));
    ASSERT_TRUE(run_until([&] { return log.size() == 1; }));
    EXPECT_EQ(log[0], "accept " + (dir / "converted.mkv").string());
}

// A root component of a real application: built on "startup", its window
// presented on "activate", torn down after the main loop returns.
struct MainWindow {
    struct Init {
        std::vector<std::string>* log;
    };
    using Input = NoMessage;
    using Root = GtkWindow;
    static GtkWindow* init_root() { return GTK_WINDOW(gtk_window_new()); }
    MainWindow(Init init, GtkWindow* window, const ComponentSender<MainWindow>&) : log(init.log) {
        // Tells whether the window already belongs to the application when the component is built.
        log->push_back(gtk_window_get_application(window) ? "built in an application" : "built alone");
        // Polls on every idle until "activate" has presented the window, then closes it; returning
        // G_SOURCE_CONTINUE keeps polling until then.
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* w = static_cast<GtkWindow*>(data);
                if (!gtk_widget_get_visible(GTK_WIDGET(w))) return G_SOURCE_CONTINUE;
                gtk_window_close(w);  // the last window: the application quits
                return G_SOURCE_REMOVE;
            },
            window);
    }
    void update(NoMessage, const ComponentSender<MainWindow>&) {}
    void shutdown() { log->push_back("shut down"); }
    std::vector<std::string>* log;
};

// run_application returns the loop's exit status. Shutdown is logged after the build, once the
// loop has returned.
TEST(ApplicationTest, RootComponentLivesFromStartupUntilTheLoopReturns) {
    std::vector<std::string> log;
    auto app = Ref<AdwApplication>::take(adw_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
    const int status = run_application<MainWindow>(app.get(), MainWindow::Init{&log});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"built in an application", "shut down"}));
}

}  // namespace
}  // namespace platform::component
