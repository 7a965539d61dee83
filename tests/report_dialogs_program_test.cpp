// The report dialogs in the real program, driven with the real keyboard
// through xdotool as a user would answer them: after a crashed run the
// problem-report dialog comes first and playback waits for it; the window
// action writes a report of the current run.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/media.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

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

// How the program is started: with a crashed run in its home (the default),
// and with a gst-inspect-1.0 first on its PATH that never ends.
struct Start {
    bool crashed_run = true;
    bool endless_inspection = false;
    // ZYR_REPORT_COMMAND_TIMEOUT_MS, when set.
    std::optional<std::string> command_time_limit_ms;
};

// Puts what `start` asks for into `home`; the environment it needs.
zyr_test::Program::Env prepared(const zyr_test::XdgHome& home, const fs::path& inspection_child_file,
                                const Start& start) {
    if (start.crashed_run) {
        const fs::path run = home.data_dir() / "proc_failed" / "2025-03-04_08_00_01";
        zyr_test::write_file(run / "2025-03-04T08:00:02Z.panic", "Thread 'main' panicked at 'boom': main.cpp:1:1\n");
        zyr_test::write_file(run / "exit_report.txt", "The program run was aborted unexpectedly.");
    }
    zyr_test::Program::Env extra;
    if (start.endless_inspection) {
        // It starts a child, as the real one starts plug-in scanners, and
        // says which, so the test can see that the child is ended too.
        const fs::path bin = home.root() / "bin";
        zyr_test::write_file(bin / "gst-inspect-1.0", "#!/bin/sh\necho inspecting\nsleep 1000 &\necho $! > '" +
                                                          inspection_child_file.string() + "'\nwait\n");
        fs::permissions(bin / "gst-inspect-1.0", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        extra["PATH"] = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
        extra["GST_PLUGIN_SCANNER"] = std::nullopt;
        extra["GST_PLUGIN_SCANNER_1_0"] = std::nullopt;
    }
    if (start.command_time_limit_ms) extra["ZYR_REPORT_COMMAND_TIMEOUT_MS"] = start.command_time_limit_ms;
    return extra;
}

// The program with a file to play. It runs on this test's own X display: keys
// typed into it must not reach the windows of tests running beside this one.
class Program {
public:
    explicit Program(Start start = {})
        : program_(home, {zyr_test::media::video().string()}, prepared(home, inspection_child_file(), start)) {}

    std::string log() const { return program_.log(); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    std::string output() const { return program_.output(); }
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
    void activate_window_action(const std::string& name) const { program_.action(name); }
    void quit() const { program_.quit(); }
    // The exit status once the program has ended within `limit`; nothing if it runs on.
    std::optional<int> exit_status_within(std::chrono::seconds limit) { return program_.wait_exit(limit); }
    fs::path inspection_child_file() const { return home.root() / "inspection-child"; }
    // The id of the child that the stand-in inspection started, once it runs.
    std::string inspection_child() const {
        std::error_code ec;
        if (!fs::exists(inspection_child_file(), ec)) return "";
        const std::vector<std::string> lines = zyr_test::lines_of(zyr_test::read_file(inspection_child_file()));
        return lines.empty() ? "" : lines.front();
    }
    // The name of the program's own run directory under "proc".
    std::string run() const { return program_.run(); }
    // Writes a report through the window action's dialog into `archive`; the
    // dialog's window id.
    std::string start_report(const fs::path& archive) const {
        activate_window_action("create-report");
        std::vector<std::string> create;
        EXPECT_TRUE(wait_for([&] { return !(create = windows("Create report file")).empty(); })) << log();
        if (create.empty()) return "";
        keys(create.front(), {"Return"});
        EXPECT_TRUE(wait_for([&] { return windows("Create report file").size() == 2; })) << "no save dialog";
        save_as(archive);
        EXPECT_TRUE(wait_for([&] { return logged("PrivateMessage(CreateReport("); })) << log();
        return create.front();
    }
    // Answers the open save-file dialog with `path`.
    void save_as(const fs::path& path) const {
        xdotool({"key", "ctrl+l"});
        xdotool({"key", "ctrl+a"});
        xdotool({"type", path.string()});
        xdotool({"key", "Return"});
    }

    zyr_test::XdgHome home;

private:
    zyr_test::Program program_;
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

    const fs::path archive = program.home.root() / "report.zip";
    const std::string create = program.start_report(archive);
    ASSERT_FALSE(create.empty());
    ASSERT_TRUE(wait_for([&] { return program.windows("Create report file").size() == 1; })) << "the save dialog stays";

    // The inspection of every GStreamer element takes seconds: the window goes first.
    program.keys(create, {"Escape"});
    ASSERT_TRUE(wait_for([&] { return program.windows("Create report file").empty(); }));
    EXPECT_FALSE(program.logged("SwitchForwardTo(success)"));
    ASSERT_TRUE(wait_for([&] { return program.logged("SwitchForwardTo(success)"); }, 120s)) << program.log();

    EXPECT_NE(output_of({"unzip", "-t", archive.string()}).find("No errors detected"), std::string::npos);
    const std::string listing = output_of({"unzip", "-l", archive.string()});
    const std::string run_entry = "zyrplayer/proc/" + program.run() + "/";
    EXPECT_NE(listing.find(run_entry + "sysinfo.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(run_entry + "gst-inspect-1.0_stdout.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("zyrplayer/proc_failed/2025-03-04_08_00_01/"), std::string::npos) << listing;
}

// Whether the process runs: a zombie waiting for its parent does not count.
bool alive(const std::string& pid) {
    std::error_code ec;
    const fs::path stat = fs::path("/proc") / pid / "stat";
    if (pid.empty() || !fs::exists(stat, ec)) return false;
    const std::string text = zyr_test::read_file(stat);
    const auto state = text.rfind(") ");
    return state != std::string::npos && text[state + 2] != 'Z' && text[state + 2] != 'X';
}

// With two GTK versions among the plug-ins, gst-inspect-1.0 never ends: the
// report goes on without it once the (lowered) limit has passed, and says so.
// The success page then has the keyboard: Return opens the folder.
TEST(CreateReportDialog, InspectionThatNeverEndsIsEndedAfterTheLimitThenReturnOpensTheFolder) {
    Program program({.crashed_run = false, .endless_inspection = true, .command_time_limit_ms = "2000"});
    ASSERT_TRUE(wait_for([&] { return program.logged(kPlaying); }, 120s)) << program.log();

    const fs::path archive = program.home.root() / "report.zip";
    const std::string create = program.start_report(archive);
    ASSERT_FALSE(create.empty());
    ASSERT_TRUE(wait_for([&] { return !program.inspection_child().empty(); })) << program.log();
    ASSERT_TRUE(wait_for([&] { return program.logged("SwitchForwardTo(success)"); })) << program.log();
    EXPECT_TRUE(wait_for([&] { return !alive(program.inspection_child()); }, 5s)) << "the inspection's child runs on";

    const std::string captured =
        output_of({"unzip", "-p", archive.string(), "zyrplayer/proc/" + program.run() + "/gst-inspect-1.0_stderr.txt"});
    EXPECT_NE(captured.find("\"gst-inspect-1.0\" was ended after its time limit of 2000 ms\n"), std::string::npos)
        << captured;

    ASSERT_TRUE(wait_for([&] { return program.windows("Create report file").size() == 1; })) << "the save dialog stays";
    program.keys(create, {"Return"});
    EXPECT_TRUE(wait_for([&] { return program.logged("PrivateMessage(OpenDirectory)"); })) << program.log();
}

// Quitting while the inspection runs (without a limit that would soon end it)
// ends it at once; the archive is written from what was collected.
TEST(CreateReportDialog, QuitWhileTheInspectionRunsEndsItAndExitsWithTheArchive) {
    Program program({.crashed_run = false, .endless_inspection = true});
    ASSERT_TRUE(wait_for([&] { return program.logged(kPlaying); }, 120s)) << program.log();
    const fs::path archive = program.home.root() / "report.zip";
    ASSERT_FALSE(program.start_report(archive).empty());
    ASSERT_TRUE(wait_for([&] { return !program.inspection_child().empty(); })) << program.log();
    const std::string child = program.inspection_child();
    const std::string run = program.run();

    program.quit();
    EXPECT_EQ(program.exit_status_within(10s), std::optional<int>(0)) << program.log();
    EXPECT_FALSE(alive(child));
    EXPECT_NE(output_of({"unzip", "-t", archive.string()}).find("No errors detected"), std::string::npos);
    const std::string captured =
        output_of({"unzip", "-p", archive.string(), "zyrplayer/proc/" + run + "/gst-inspect-1.0_stderr.txt"});
    EXPECT_NE(captured.find("\"gst-inspect-1.0\" was ended because the report was cancelled\n"), std::string::npos)
        << captured;
}

// The run directory made a link to a folder of the user's while the run goes
// on, the real one moved aside. A report then writes, appends to and removes
// only in the run's own directory: the user's files of the same names (the
// registry the inspection makes, the system information) keep their content,
// and nothing is added there. The run ends as it would have. As root and as an
// ordinary user, whose child reaches the run directory only through this process.
class ReportIntoALinkedRunDirectory : public testing::TestWithParam<bool> {};

TEST_P(ReportIntoALinkedRunDirectory, ChangesNothingOfTheUsers) {
    if (GetParam() && zyr_test::reran_unprivileged()) return;
    Program program;
    std::vector<std::string> dialog;
    ASSERT_TRUE(wait_for([&] { return !(dialog = program.windows("Problem report")).empty(); }, 120s));
    program.keys(dialog.front(), {"Escape"});
    ASSERT_TRUE(wait_for([&] { return program.logged(kPlaying); })) << program.log();

    const std::string run = program.run();
    ASSERT_FALSE(run.empty());
    const fs::path run_dir = program.home.data_dir() / "proc" / run;
    const fs::path moved = program.home.root() / "moved-run";
    const fs::path mine = program.home.root() / "mine";
    zyr_test::write_file(mine / "registry.bin", "the user's registry");
    zyr_test::write_file(mine / "sysinfo.txt", "the user's notes\n");
    zyr_test::write_file(mine / "gst-inspect-1.0_stdout.txt", "the user's capture\n");
    const std::vector<std::string> before = {(mine / "gst-inspect-1.0_stdout.txt").string(),
                                             (mine / "registry.bin").string(), (mine / "sysinfo.txt").string()};
    fs::rename(run_dir, moved);
    fs::create_directory_symlink(mine, run_dir);

    const fs::path archive = program.home.root() / "report.zip";
    ASSERT_FALSE(program.start_report(archive).empty());
    ASSERT_TRUE(wait_for([&] { return program.logged("SwitchForwardTo(success)"); }, 120s)) << program.log();
    program.quit();
    EXPECT_EQ(program.exit_status_within(30s), std::optional<int>(0)) << program.log();

    // Names only: a graph or an inspection written there would fill pages.
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(mine)) after.push_back(entry.path().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(zyr_test::read_file(mine / "registry.bin"), "the user's registry");
    EXPECT_EQ(zyr_test::read_file(mine / "sysinfo.txt"), "the user's notes\n");
    EXPECT_EQ(zyr_test::read_file(mine / "gst-inspect-1.0_stdout.txt"), "the user's capture\n");
    EXPECT_TRUE(fs::is_symlink(run_dir));
    // What the report wrote went into the run's own directory, and the registry went again.
    EXPECT_NE(zyr_test::read_file(moved / "sysinfo.txt").find("=> system:"), std::string::npos);
    EXPECT_NE(zyr_test::read_file(moved / "gst-inspect-1.0_stdout.txt").find("\"gst-inspect-1.0\" \"-a\""),
              std::string::npos);
    EXPECT_FALSE(fs::exists(moved / "registry.bin"));
}

INSTANTIATE_TEST_SUITE_P(CreateReportDialog, ReportIntoALinkedRunDirectory, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "unprivileged" : "as_this_user"; });

}  // namespace
