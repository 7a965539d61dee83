// Starts of the real binary beside other processes of the program: a start
// never waits for an export, and two starts in one second both run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_dir_support.h"
#include "tests/support/media.h"
#include "tests/support/program.h"
#include "tests/support/session_bus.h"
#include "zyr-investigator/tests/zip_entries.h"

namespace fs = std::filesystem;

namespace {

// Auto-play has handed the file from the command line to the player.
const char* const kPlaying = "App message: SwitchUri";

struct Home : zyr_test::RunDirHome {
    zyr_test::SessionBus bus;
    std::vector<std::string> env() const { return xdg.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}); }
    std::string log() const {
        std::error_code ec;
        const fs::path link = xdg.data_dir() / "log" / "zyr_player.log";
        return fs::exists(link, ec) ? zyr_test::read_file(link) : std::string();
    }
    // Quits the program that owns the application id, as a desktop does.
    void quit() const { zyr_test::run({"gapplication", "action", "com.velmora.ZyrPlayer", "quit"}, env()); }
    // The run directories under "proc".
    std::vector<std::string> runs() const {
        auto names = zyr_test::entries_of(proc);
        std::erase_if(names, [&](const std::string& n) { return !fs::is_directory(proc / n); });
        return names;
    }
};

// The export holds its runs for as long as it archives them: here, as long as
// the test keeps it stopped in the middle of the big file.
TEST(ConcurrentStarts, GraphicalStartDuringALongExportReachesItsWindowAndPlays) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the virtual display of the test run";
    Home home;
    // Twenty failed runs without a panic record (no problem report shows),
    // the oldest with a big file.
    const std::string oldest = "2020-01-01_00_00_00";
    const fs::path big = home.failed / oldest / "big.log";
    zyr_test::write_file(big, "");
    fs::resize_file(big, 64u << 20);
    std::vector<std::string> names = {oldest};
    for (int i = 1; i < 20; ++i) {
        names.push_back("2025-03-04_08_00_" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        zyr_test::write_file(home.failed / names.back() / "exit_report.txt", zyr_test::kDeadRunText);
    }
    const fs::path archive = home.xdg.root() / "report.zip";

    zyr_test::Started exporting({"--export-bug-report", archive.string()}, home.env());
    ASSERT_TRUE(zyr_test::wait_until([&] { return exporting.has_open(big); }, std::chrono::seconds(240)))
        << "the export never read the file";
    exporting.signal(SIGSTOP);
    // A dead run for the start to sweep: then there are twenty-one failed runs,
    // and the oldest, which the export is reading, is due for pruning.
    const std::string dead = "2030-01-01_00_00_00";
    zyr_test::write_file(home.proc / dead / "run.lock", "");

    zyr_test::Started started({zyr_test::media::video().string()}, home.env());
    const bool playing =
        zyr_test::wait_until([&] { return home.log().find(kPlaying) != std::string::npos; }, std::chrono::seconds(240));
    home.quit();
    if (!zyr_test::wait_until([&] { return !started.running(); }, std::chrono::seconds(60))) started.kill();
    const int start_status = started.wait();
    exporting.signal(SIGCONT);
    EXPECT_EQ(exporting.wait(), 0);

    ASSERT_TRUE(playing) << home.log();
    EXPECT_EQ(start_status, 0);
    const auto entries = zyr_test::read_zip(archive);
    const auto archived = zyr_test::names_of(entries);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string entry = "zyrplayer/proc_failed/" + name + "/";
        EXPECT_NE(std::find(archived.begin(), archived.end(), entry), archived.end());
    }
    bool big_whole = false;
    for (const auto& e : entries)
        if (e.name == "zyrplayer/proc_failed/" + oldest + "/big.log") big_whole = e.content.size() == (64u << 20);
    EXPECT_TRUE(big_whole);
    // The export took every run it archived; the start's own run ended normally.
    EXPECT_EQ(zyr_test::entries_of(home.failed), std::vector<std::string>{dead});
    EXPECT_TRUE(home.runs().empty()) << testing::PrintToString(home.runs());
}

TEST(ConcurrentStarts, TwoStartsInTheSameSecondBothRunAndOneActivatesTheOther) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the virtual display of the test run";
    Home home;
    // Another start holds the plain name of every second these two can fall into.
    const zyr_test::LiveRunsForEverySecond held(home.proc, 60);

    zyr_test::Started first({zyr_test::media::video().string()}, home.env());
    zyr_test::Started second({zyr_test::media::video().string()}, home.env());
    // The one that does not own the application id hands its activation over and ends.
    ASSERT_TRUE(zyr_test::wait_until([&] { return !first.running() || !second.running(); }, std::chrono::seconds(240)));
    zyr_test::Started& ended = first.running() ? second : first;
    zyr_test::Started& primary = first.running() ? first : second;
    EXPECT_EQ(ended.wait(), 0);

    // The running one has a run of its own: its lock held, its log its own.
    std::vector<std::string> own;
    for (const std::string& run : home.runs())
        if (!held.holds(run)) own.push_back(run);
    ASSERT_EQ(own.size(), 1u) << testing::PrintToString(home.runs());
    EXPECT_TRUE(own.front().ends_with("_001") || own.front().ends_with("_002")) << own.front();
    EXPECT_TRUE(zyr_test::flock_held(home.proc / own.front() / "run.lock"));
    // Each run keeps a log of its own: the newest, which the link names, may be the one that ended.
    const fs::path kept_log = home.xdg.data_dir() / "log" / ("zyr_player_" + own.front() + ".log");
    EXPECT_TRUE(zyr_test::wait_until([&] { return zyr_test::read_file(kept_log).find(kPlaying) != std::string::npos; },
                                     std::chrono::seconds(240)));
    const std::string run_log = zyr_test::read_file(home.proc / own.front() / "zyr_player.log");
    size_t starts = 0;
    for (const std::string& line : zyr_test::lines_of(run_log))
        starts += line.find("Log is written to '") != std::string::npos;
    EXPECT_EQ(starts, 1u) << run_log;
    EXPECT_NE(run_log.find("Log is written to '" + (home.proc / own.front() / "zyr_player.log").string() + "'"),
              std::string::npos)
        << run_log;

    home.quit();
    if (!zyr_test::wait_until([&] { return !primary.running(); }, std::chrono::seconds(60))) primary.kill();
    EXPECT_EQ(primary.wait(), 0);
    // Both ended normally: nothing of theirs is left, nothing counts as failed.
    EXPECT_EQ(home.runs(), held.names());
    EXPECT_TRUE(zyr_test::entries_of(home.failed).empty()) << testing::PrintToString(zyr_test::entries_of(home.failed));
}

// Two starts in one home, each owning the application id on a bus of its own,
// so that both run on: the first is still read from its own log once the
// second is the newest start there.
TEST(ConcurrentStarts, EachOfTwoStartsInOneHomeIsReadFromItsOwnLog) {
    zyr_test::XdgHome home;
    const std::string first_file = "file:///nowhere/first.mkv", second_file = "file:///nowhere/second.mkv";
    const auto opens = [](const std::string& file) {
        return [file](const std::string& log) {
            return log.find("Files to open: [\"" + file + "\"]") != std::string::npos;
        };
    };
    zyr_test::Program first(home, {first_file});
    ASSERT_TRUE(first.wait_for_log(opens(first_file), std::chrono::seconds(240))) << first.output();
    zyr_test::Program second(home, {second_file});
    ASSERT_TRUE(second.wait_for_log(opens(second_file), std::chrono::seconds(240))) << second.output();

    EXPECT_NE(first.run(), second.run());
    const std::string log = first.log();
    EXPECT_TRUE(opens(first_file)(log)) << log;
    EXPECT_FALSE(opens(second_file)(log)) << log;
}

}  // namespace
