// The report dialogs in the real program, driven with the real keyboard
// through xdotool as a user would answer them: after a crashed run the
// problem-report dialog comes first and playback waits for it; the window
// action writes a report of the current run.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/media.h"
#include "tests/support/private_display.h"
#include "tests/support/program.h"
#include "tests/support/session_bus.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a command to its end (in this process's environment unless given one); its standard output.
std::string output_of(std::vector<std::string> argv, std::vector<std::string> env = {}) {
    auto argv_p = zyr_test::c_strings(argv);
    auto env_p = zyr_test::c_strings(env);
    gchar* out = nullptr;
    g_spawn_sync(nullptr, argv_p.data(), env.empty() ? nullptr : env_p.data(),
                 GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, &out, nullptr,
                 nullptr, nullptr);
    std::string text = out ? out : "";
    g_free(out);
    return text;
}

bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The program with a crashed run in its home and a file to play.
class Program {
public:
    // The program runs on this test's own X display: keys typed into it must
    // not reach the windows of tests running beside this one.
    Program() {
        const fs::path run = home.data_dir() / "proc_failed" / "2025-03-04_08_00_01";
        zyr_test::write_file(run / "2025-03-04T08:00:02Z.panic", "Thread 'main' panicked at 'boom': main.cpp:1:1\n");
        zyr_test::write_file(run / "exit_report.txt", "The program run was aborted unexpectedly.");
        zyr_test::use_private_display();
        std::vector<std::string> argv = {"/bin/sh",
                                         "-c",
                                         "exec \"$0\" \"$1\" >\"$2\" 2>&1",
                                         zyr_test::binary_path().string(),
                                         zyr_test::media::video().string(),
                                         (home.root() / "output.txt").string()};
        std::vector<std::string> env = home.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
        auto argv_p = zyr_test::c_strings(argv);
        auto env_p = zyr_test::c_strings(env);
        GError* error = nullptr;
        EXPECT_TRUE(g_spawn_async(nullptr, argv_p.data(), env_p.data(),
                                  GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr, &pid,
                                  &error))
            << (error ? error->message : "");
        g_clear_error(&error);
    }
    ~Program() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    std::string log() const {
        std::error_code ec;
        const fs::path link = home.data_dir() / "log" / "zyr_player.log";
        return fs::exists(link, ec) ? zyr_test::read_file(link) : std::string();
    }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    std::string output() const { return zyr_test::read_file(home.root() / "output.txt"); }
    fs::path failed_run() const { return home.data_dir() / "proc_failed" / "2025-03-04_08_00_01"; }

    // The ids of the shown windows titled exactly `title`.
    std::vector<std::string> windows(const std::string& title) const {
        return zyr_test::lines_of(output_of({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, {}));
    }
    // Gives the window the keyboard and types `keys` into it.
    void keys(const std::string& window, const std::vector<std::string>& keys) const {
        xdotool({"windowfocus", "--sync", window});
        for (const std::string& key : keys) xdotool({"key", key});
    }
    void xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        output_of(std::move(args), {});
    }
    // Activates an action of the main window the way the desktop does, over D-Bus.
    void activate_window_action(const std::string& name) const {
        output_of({"gdbus", "call", "--session", "--dest", "com.velmora.ZyrPlayer", "--object-path",
                   "/com/velmora/ZyrPlayer/window/1", "--method", "org.gtk.Actions.Activate", name, "[]", "{}"},
                  home.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}));
    }
    // Answers the open save-file dialog with `path`.
    void save_as(const fs::path& path) const {
        xdotool({"key", "ctrl+l"});
        xdotool({"key", "ctrl+a"});
        xdotool({"type", path.string()});
        xdotool({"key", "Return"});
    }

    zyr_test::SessionBus bus;
    zyr_test::XdgHome home;
    GPid pid = 0;
};

// Auto-play hands the file from the command line to the player. Whether the
// player then reaches Playing depends on this machine's audio sinks, not on the dialog.
const char* const kPlaying = "App message: SwitchUri";

TEST(ProblemReportStartup, ExportThroughTheDialogThenClosingItStartsPlayback) {
    Program program;
    std::vector<std::string> dialog;
    ASSERT_TRUE(wait_for([&] { return !(dialog = program.windows("Problem report")).empty(); }, 120s)) << program.log();
    EXPECT_FALSE(program.logged(kPlaying));

    // The first row, "Choose report file...", has the focus.
    program.keys(dialog.front(), {"Return"});
    ASSERT_TRUE(wait_for([&] { return program.windows("Problem report").size() == 2; })) << "no save dialog";
    const fs::path archive = program.home.root() / "exported.zip";
    program.save_as(archive);
    ASSERT_TRUE(wait_for([&] { return program.logged("SwitchForwardTo(success)"); })) << program.log();
    EXPECT_NE(program.output().find("The bug report saved to '" + archive.string() + "'"), std::string::npos)
        << program.output();
    EXPECT_NE(output_of({"unzip", "-t", archive.string()}).find("No errors detected"), std::string::npos);
    EXPECT_NE(output_of({"unzip", "-l", archive.string()})
                  .find("zyrplayer/proc_failed/2025-03-04_08_00_01/2025-03-04T08:00:02Z.panic"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(program.failed_run()));
    EXPECT_FALSE(program.logged(kPlaying));

    ASSERT_TRUE(wait_for([&] { return program.windows("Problem report").size() == 1; })) << "the save dialog stays";
    program.keys(dialog.front(), {"Escape"});
    ASSERT_TRUE(wait_for([&] { return program.logged(kPlaying); })) << program.log();
    EXPECT_NE(program.log().find("App message: ProblemReportDialogClosed"), std::string::npos);
}

TEST(ProblemReportStartup, UnwritableDestinationShowsTheErrorThenTheTrashTakesTheRunsAndClosesOnce) {
    Program program;
    std::vector<std::string> dialog;
    ASSERT_TRUE(wait_for([&] { return !(dialog = program.windows("Problem report")).empty(); }, 120s)) << program.log();

    program.keys(dialog.front(), {"Return"});
    ASSERT_TRUE(wait_for([&] { return program.windows("Problem report").size() == 2; })) << "no save dialog";
    // A folder the save dialog accepts and nobody, root included, can create a file in.
    program.save_as("/proc/exported.zip");
    ASSERT_TRUE(wait_for([&] { return program.logged("SwitchForwardTo(error)"); })) << program.log();
    EXPECT_TRUE(fs::exists(program.failed_run()));
    ASSERT_TRUE(wait_for([&] { return program.windows("Problem report").size() == 1; })) << "the save dialog stays";

    // Escape goes back to the start page; the rows there are the same as at first.
    program.keys(dialog.front(), {"Escape"});
    ASSERT_TRUE(wait_for([&] { return program.logged("SwitchBackwardTo(start)"); })) << program.log();
    EXPECT_FALSE(program.logged("ProblemReportDialogClosed"));

    // The second row, "Move to trash".
    program.keys(dialog.front(), {"Down", "Return"});
    ASSERT_TRUE(wait_for([&] { return program.logged(kPlaying); })) << program.log();
    const fs::path trash = program.home.root() / "data" / "Trash";
    EXPECT_TRUE(fs::exists(trash / "files" / "2025-03-04_08_00_01" / "2025-03-04T08:00:02Z.panic"));
    EXPECT_TRUE(fs::exists(trash / "info" / "2025-03-04_08_00_01.trashinfo"));
    EXPECT_FALSE(fs::exists(program.failed_run()));
    const std::string log = program.log();
    size_t closes = 0;
    for (size_t at = log.find("App message: ProblemReportDialogClosed"); at != std::string::npos;
         at = log.find("App message: ProblemReportDialogClosed", at + 1))
        ++closes;
    EXPECT_EQ(closes, 1u);
}

TEST(CreateReportDialog, WindowActionWritesTheRunEvenWhenTheWindowClosesMeanwhile) {
    Program program;
    std::vector<std::string> dialog;
    ASSERT_TRUE(wait_for([&] { return !(dialog = program.windows("Problem report")).empty(); }, 120s));
    program.keys(dialog.front(), {"Escape"});
    ASSERT_TRUE(wait_for([&] { return program.logged(kPlaying); })) << program.log();

    program.activate_window_action("create-report");
    std::vector<std::string> create;
    ASSERT_TRUE(wait_for([&] { return !(create = program.windows("Create report file")).empty(); })) << program.log();
    program.keys(create.front(), {"Return"});
    ASSERT_TRUE(wait_for([&] { return program.windows("Create report file").size() == 2; })) << "no save dialog";
    const fs::path archive = program.home.root() / "report.zip";
    program.save_as(archive);
    ASSERT_TRUE(wait_for([&] { return program.logged("PrivateMessage(CreateReport("); })) << program.log();
    ASSERT_TRUE(wait_for([&] { return program.windows("Create report file").size() == 1; })) << "the save dialog stays";

    // The inspection of every GStreamer element takes seconds: the window goes first.
    program.keys(create.front(), {"Escape"});
    ASSERT_TRUE(wait_for([&] { return program.windows("Create report file").empty(); }));
    EXPECT_FALSE(program.logged("SwitchForwardTo(success)"));
    ASSERT_TRUE(wait_for([&] { return program.logged("SwitchForwardTo(success)"); }, 120s)) << program.log();

    EXPECT_NE(output_of({"unzip", "-t", archive.string()}).find("No errors detected"), std::string::npos);
    const std::string listing = output_of({"unzip", "-l", archive.string()});
    std::string run;
    for (const auto& e : fs::directory_iterator(program.home.data_dir() / "proc")) run = e.path().filename();
    const std::string run_entry = "zyrplayer/proc/" + run + "/";
    EXPECT_NE(listing.find(run_entry + "sysinfo.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(run_entry + "gst-inspect-1.0_stdout.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("zyrplayer/proc_failed/2025-03-04_08_00_01/"), std::string::npos) << listing;
}

}  // namespace
