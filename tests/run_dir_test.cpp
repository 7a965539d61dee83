// Run directories of the real binary: locks, the dead-run sweep, pruning and
// the records that failed runs keep. Only the starts that must stay alive or
// quit over D-Bus use the display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "tests/run_dir_support.h"
#include "tests/support/program.h"
#include "tests/support/session_bus.h"
#include "tests/support/unprivileged.h"
#include "zyr-investigator/tests/zip_entries.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Adds to RunDirHome two short starts of the real binary and a listing of run directories. Each
// test, and each case of a looped test, builds its own Home, so every start sees fresh XDG
// directories.
struct Home : zyr_test::RunDirHome {
    // A start that ends right after start-up (in the command-line parser).
    zyr_test::ProgramResult start_and_leave() {
        // The start-up work on run directories (the sweep of dead runs, pruning) happens before
        // the parser ends this start. That makes it the cheap way to trigger them, as the tests
        // below rely on.
        return zyr_test::run({zyr_test::binary_path().string(), "--version"}, xdg.env());
    }
    // A start that takes the normal exit without opening a window.
    zyr_test::ProgramResult start_and_finish() {
        // The archive goes under the temporary root, so a successful export both exits normally
        // and leaves r.zip to inspect.
        return zyr_test::run({zyr_test::binary_path().string(), "--export-bug-report", (xdg.root() / "r.zip").string()},
                             xdg.env());
    }
    // The run directories under "proc".
    std::vector<std::string> runs() const {
        // entries_of yields nothing when the folder is missing, because its error code ends the
        // loop. So runs() is empty rather than throwing before the first start.
        auto names = zyr_test::entries_of(proc);
        // fs::is_directory follows links, so a link to a folder counts as a run in this listing
        // while a plain file does not.
        std::erase_if(names, [&](const std::string& n) { return !fs::is_directory(proc / n); });
        return names;
    }
};

// With nothing left from earlier runs, a normal exit removes its own run directory, and
// proc_failed stays empty as well.
TEST(RunDir, NormalExitLeavesNothingInProc) {
    Home home;
    auto result = home.start_and_finish();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(zyr_test::entries_of(home.proc).empty()) << testing::PrintToString(zyr_test::entries_of(home.proc));
    EXPECT_TRUE(zyr_test::entries_of(home.failed).empty());
}

// The program needs a display to stay up until quit, so without one the test is skipped rather
// than failed.
TEST(RunDir, CleanGraphicalStartAndQuitLeaveNothingInProc) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the virtual display of the test run";
    Home home;
    // Quit the way a desktop does, once the program owns its name on the bus.
    const std::string script =
        "'" + zyr_test::binary_path().string() +
        "' & pid=$!\n"
        "for i in $(seq 600); do\n"
        "  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus"
        " --method org.freedesktop.DBus.NameHasOwner com.velmora.ZyrPlayer 2>/dev/null | grep -q true && break\n"
        "  sleep 0.1\n"
        "done\n"
        "gapplication action com.velmora.ZyrPlayer quit\n"
        "wait $pid\n"
        "echo \"status=$?\"\n";
    // bus.address() goes into DBUS_SESSION_BUS_ADDRESS, so the program, gdbus and gapplication all
    // talk over this test's bus. The script waits up to 600 × 0.1 s for the name before sending
    // quit, and echoes the program's own status because bash's exit status would be that of echo.
    zyr_test::SessionBus bus;
    const auto result =
        zyr_test::run({"bash", "-c", script}, home.xdg.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}), 90);
    EXPECT_NE(result.out.find("status=0"), std::string::npos) << result.out << result.err;
    EXPECT_TRUE(zyr_test::entries_of(home.proc).empty()) << testing::PrintToString(zyr_test::entries_of(home.proc));
}

// An older failed run is placed beforehand so the sweep can be seen leaving existing entries of
// proc_failed alone.
TEST(RunDir, RunKilledWithSigkillIsFoundInProcFailedWithTheDeadRunText) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the virtual display of the test run";
    Home home;
    zyr_test::write_file(home.failed / "2020-01-01_00_00_00" / "zyr_player.log", "x");
    std::string run;
    {
        // A graphical start stays alive, its lock held, until killed.
        zyr_test::SessionBus bus;
        // Leaving the enclosing block runs the destructors, so the program is killed and gone
        // before the next start sweeps.
        zyr_test::Started started({}, home.xdg.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}));
        // The test waits for exactly one run whose run.lock is held. Killing before the lock
        // exists would give a run without a lock, which the sweep moves without any report.
        ASSERT_TRUE(zyr_test::wait_until([&] {
            auto runs = home.runs();
            if (runs.size() != 1) return false;
            run = runs.front();
            return zyr_test::flock_held(home.proc / run / "run.lock");
        })) << "the run never locked its directory";
        ASSERT_TRUE(started.running());
        // SIGKILL gives the program no chance to write anything, so any exit_report.txt must come
        // from the next start's sweep.
        started.kill();
    }
    // This start finds run.lock present but no longer held, treats the run as dead, and moves it
    // to proc_failed with kDeadRunText.
    auto result = home.start_and_leave();
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path moved = home.failed / run;
    ASSERT_TRUE(fs::is_directory(moved)) << testing::PrintToString(zyr_test::entries_of(home.failed));
    // The size check and the content check together pin the text exactly, including that it has no
    // trailing newline.
    EXPECT_EQ(fs::file_size(moved / "exit_report.txt"), 164u);
    EXPECT_EQ(zyr_test::read_file(moved / "exit_report.txt"), zyr_test::kDeadRunText);
    EXPECT_TRUE(fs::exists(home.failed / "2020-01-01_00_00_00" / "zyr_player.log"));
}

// A failed export exits with status 1 and writes the run's own exit_report.txt into proc/<run>,
// keeping that directory. The next start moves the run aside with that report instead of the
// dead-run text.
TEST(RunDir, ErrorExitRunKeepsItsOwnExitReport) {
    Home home;
    zyr_test::write_file(home.failed / "2020-01-01_00_00_00" / "zyr_player.log", "x");
    const fs::path unreachable = home.xdg.root() / "missing" / "r.zip";
    auto failed =
        zyr_test::run({zyr_test::binary_path().string(), "--export-bug-report", unreachable.string()}, home.xdg.env());
    ASSERT_EQ(failed.status, 1) << failed.err;
    const std::string report = "The program run exited with error:\nCannot create archive '" + unreachable.string() +
                               "'\n\nCaused by:\n    No such file or directory (os error 2)\n";
    ASSERT_EQ(home.runs().size(), 1u);
    const std::string run = home.runs().front();
    EXPECT_EQ(zyr_test::read_file(home.proc / run / "exit_report.txt"), report);

    // The second start's sweep carries the report over unchanged into proc_failed/<run>.
    auto next = home.start_and_leave();
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(zyr_test::read_file(home.failed / run / "exit_report.txt"), report);
}

// With no run.lock there is nothing to tell how the run ended. The run is moved with only its log,
// and no exit_report.txt is added.
TEST(RunDir, RunWithoutLockFileIsMovedWithoutAReport) {
    Home home;
    zyr_test::write_file(home.proc / "2020-01-01_00_00_00" / "zyr_player.log", "x");
    auto result = home.start_and_leave();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(zyr_test::entries_of(home.failed / "2020-01-01_00_00_00"), std::vector<std::string>{"zyr_player.log"});
}

TEST(RunDir, RunWhoseLockIsHeldIsLeftAloneUntilItsProcessDies) {
    Home home;
    const fs::path live = home.proc / "2020-01-01_00_00_00";
    fs::create_directories(live);
    // The holder's child creates run.lock (O_CREAT) and flocks it exclusively. The constructor
    // returns only once the child has signalled through the pipe that it holds every lock.
    zyr_test::LockHolder holder({live / "run.lock"});

    auto result = home.start_and_leave();
    ASSERT_EQ(result.status, 0) << result.err;
    // While the lock is held the run counts as live: nothing is added to it and it stays in proc.
    EXPECT_EQ(zyr_test::entries_of(live), std::vector<std::string>{"run.lock"});
    EXPECT_FALSE(fs::exists(home.failed / "2020-01-01_00_00_00"));

    // kill() ends the holder with SIGKILL, so the same run now looks like a crashed one to the
    // next start.
    holder.kill();
    result = home.start_and_leave();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(zyr_test::read_file(home.failed / "2020-01-01_00_00_00" / "exit_report.txt"), zyr_test::kDeadRunText);
}

// 32 runs are held, one for each second from one before now to 30 after it. Whatever second this
// start falls in, its plain name is taken.
TEST(RunDir, StartWhoseNameIsTakenByALiveRunTakesTheNextFreeOne) {
    Home home;
    // Live runs for every second this start could fall into.
    const zyr_test::LiveRunsForEverySecond live(home.proc, 30);
    auto result = home.start_and_leave();
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> runs = home.runs();
    // Removing the held names leaves only the directory of this start, which --version leaves
    // holding only run.lock.
    std::erase_if(runs, [&](const std::string& run) { return live.holds(run); });
    ASSERT_EQ(runs.size(), 1u) << testing::PrintToString(home.runs());
    const std::string& own = runs.front();
    // A name of the form %Y-%m-%d_%H_%M_%S has 19 characters; the free one must add exactly
    // "_001", giving 23.
    ASSERT_EQ(own.size(), live.names().front().size() + 4) << own;
    EXPECT_TRUE(own.ends_with("_001")) << own;
    // The plain part must be one of the held names, so the suffix came from a clash and not from a
    // later second.
    EXPECT_TRUE(live.holds(own.substr(0, own.size() - 4))) << own;
    EXPECT_EQ(zyr_test::entries_of(home.proc / own), std::vector<std::string>{"run.lock"});
    // Every held run is left as it was, and nothing is moved to proc_failed.
    for (const std::string& run : live.names())
        EXPECT_EQ(zyr_test::entries_of(home.proc / run), std::vector<std::string>{"run.lock"});
    EXPECT_TRUE(zyr_test::entries_of(home.failed).empty());
}

// The holder locks proc itself, opened as a directory. The start must wait for it before sweeping,
// so the unheld 2020 run stays put until the holder goes.
TEST(RunDir, StartsTakeTurnsCreatingTheirRunDirectory) {
    Home home;
    zyr_test::write_file(home.proc / "2020-01-01_00_00_00" / "run.lock", "");
    // The holder sits in a unique_ptr so reset() can end it halfway through the test, releasing
    // the lock on proc.
    auto holder = std::make_unique<zyr_test::LockHolder>(std::vector<fs::path>{home.proc});
    zyr_test::Started started({"--version"}, home.xdg.env());
    // While another start sweeps, this one waits before touching anything.
    ASSERT_TRUE(zyr_test::wait_until([&] { return started.has_open(home.proc); }));
    EXPECT_EQ(home.runs(), std::vector<std::string>{"2020-01-01_00_00_00"});
    EXPECT_TRUE(zyr_test::entries_of(home.failed).empty());
    // Destroying the holder kills it, the lock is released, and the waiting start goes on to sweep
    // and exit with 0.
    holder.reset();
    EXPECT_EQ(started.wait(), 0);
    EXPECT_EQ(zyr_test::read_file(home.failed / "2020-01-01_00_00_00" / "exit_report.txt"), zyr_test::kDeadRunText);
}

// The lock on proc is never released. The start aborts (status 134 is 128 + SIGABRT), naming proc
// and a wait of more than 5 seconds, and sweeps nothing.
TEST(RunDir, StartGivesUpOnALockThatIsNeverReleased) {
    Home home;
    zyr_test::write_file(home.proc / "2020-01-01_00_00_00" / "run.lock", "");
    zyr_test::LockHolder holder({home.proc});
    auto result = zyr_test::run({zyr_test::binary_path().string(), "--version"}, home.xdg.env(), 30);
    EXPECT_TRUE(result.status == 134 || result.signal == SIGABRT) << result.status << " " << result.err;
    EXPECT_NE(result.err.find("Cannot lock directory: Cannot take the lock on directory '" + home.proc.string() +
                              "'\n\nCaused by:\n    Another start of the program has held it for more than 5 seconds"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(home.runs(), std::vector<std::string>{"2020-01-01_00_00_00"});
    EXPECT_TRUE(zyr_test::entries_of(home.failed).empty());
}

// In each case run.lock is not a regular file: a fifo, whose open without O_NONBLOCK would wait
// for a writer, links leading outside, or a directory. The dead run is still moved aside.
TEST(RunDir, DeadRunWhoseLockIsNoRegularFileIsMovedAsideAtOnce) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer. ASSERT_EQ inside them is
        // allowed because they return void.
        void (*make)(const fs::path& lock, const fs::path& outside);
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); }},
        {"link to a fifo",
         [](const fs::path& lock, const fs::path& outside) {
             ASSERT_EQ(mkfifo(outside.c_str(), 0666), 0);
             fs::create_symlink(outside, lock);
         }},
        {"link to a file",
         [](const fs::path& lock, const fs::path& outside) {
             zyr_test::write_file(outside, "");
             fs::create_symlink(outside, lock);
         }},
        {"directory", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        const fs::path dead = home.proc / "2020-01-01_00_00_00";
        zyr_test::write_file(dead / "zyr_player.log", "dead");
        // "outside" lies beside the XDG folders, so both links lead out of the run directory.
        c.make(dead / "run.lock", home.xdg.root() / "outside");
        auto result = zyr_test::run({zyr_test::binary_path().string(), "--version"}, home.xdg.env(), 30);
        ASSERT_EQ(result.status, 0) << result.err;
        // Nothing ever locked it, so there is nothing to say about how it ended.
        EXPECT_EQ(zyr_test::entries_of(home.failed / "2020-01-01_00_00_00"),
                  (std::vector<std::string>{"run.lock", "zyr_player.log"}));
    }
}

// Eighteen dead runs, each with an unheld run.lock, cover the seconds from now on. Whichever
// second this start lands in, it must move that dead run aside rather than reuse its directory.
TEST(RunDir, DeadRunOfTheSameSecondIsMovedAsideNotTakenOver) {
    Home home;
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> dead;
    // Fewer than twenty, so pruning keeps them all.
    for (std::time_t t = now; t <= now + 17; ++t) {
        dead.push_back(zyr_test::run_name(t));
        zyr_test::write_file(home.proc / dead.back() / "zyr_player.log", "dead");
        zyr_test::write_file(home.proc / dead.back() / "run.lock", "");
    }
    auto result = home.start_and_leave();
    ASSERT_EQ(result.status, 0) << result.err;
    for (const std::string& name : dead) {
        SCOPED_TRACE(name);
        EXPECT_EQ(zyr_test::read_file(home.failed / name / "zyr_player.log"), "dead");
        EXPECT_EQ(zyr_test::read_file(home.failed / name / "exit_report.txt"), zyr_test::kDeadRunText);
    }
    // Whatever directory this start took, none of the dead logs may have ended up in it.
    for (const std::string& run : home.runs()) EXPECT_FALSE(fs::exists(home.proc / run / "zyr_player.log")) << run;
}

// The same name already exists in proc_failed, so the moved run gets "_1". The earlier failed run
// keeps its content.
TEST(RunDir, DeadRunsOfOneNameAreAllKept) {
    Home home;
    zyr_test::write_file(home.failed / "2020-01-01_00_00_00" / "zyr_player.log", "first");
    zyr_test::write_file(home.proc / "2020-01-01_00_00_00" / "zyr_player.log", "second");
    auto result = home.start_and_leave();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(zyr_test::read_file(home.failed / "2020-01-01_00_00_00" / "zyr_player.log"), "first");
    EXPECT_EQ(zyr_test::read_file(home.failed / "2020-01-01_00_00_00_1" / "zyr_player.log"), "second");
}

// Runs are one hour apart. kept is the sorted names minus the first c.removed; for example 25 runs
// with 5 removed leave 20.
TEST(RunDir, PruningKeepsTheTwentyNewestFailedRuns) {
    struct Case {
        const char* name;
        int dirs;
        bool stray_file;  // a plain file that sorts before every run: not a run, it stays and does not count
        size_t removed;
    };
    const Case cases[] = {
        {"25 runs", 25, false, 5},
        {"20 runs", 20, false, 0},
        {"24 runs and a stray file", 24, true, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        std::vector<std::string> names;
        for (int i = 0; i < c.dirs; ++i) {
            names.push_back(zyr_test::run_name(1600000000 + i * 3600));
            zyr_test::write_file(home.failed / names.back() / "zyr_player.log", "x");
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> kept(names.begin() + c.removed, names.end());
        // "0000-stray.txt" sorts before every name starting with a year, so entries_of lists it
        // first.
        if (c.stray_file) {
            zyr_test::write_file(home.failed / "0000-stray.txt", "stray");
            kept.insert(kept.begin(), "0000-stray.txt");
        }
        auto result = home.start_and_leave();
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(zyr_test::entries_of(home.failed), kept);
    }
}

// The oldest of 22 failed runs holds a file in a folder without write permission, so deleting that
// run fails. The pruning must still remove the others.
TEST(RunDir, PruningGoesOnPastAFailedRunItCannotRemove) {
    if (zyr_test::reran_unprivileged()) return;
    Home home;
    std::vector<std::string> names;
    for (int i = 0; i < 22; ++i) {
        names.push_back(zyr_test::run_name(1600000000 + i * 3600));
        zyr_test::write_file(home.failed / names.back() / "zyr_player.log", "x");
    }
    // The oldest holds a file in a folder the user may not change.
    const fs::path stuck = home.failed / names.front() / "graphs";
    zyr_test::write_file(stuck / "pipeline.dot", "digraph {}");
    fs::permissions(stuck, fs::perms::owner_read | fs::perms::owner_exec);

    // Two starts each prune in turn. The runs that these starts leave behind take part in the
    // count.
    for (const char* option : {"--version", "--help"}) {
        SCOPED_TRACE(option);
        auto result = zyr_test::run({zyr_test::binary_path().string(), option}, home.xdg.env());
        ASSERT_EQ(result.status, 0) << result.err;
    }
    auto failed = zyr_test::entries_of(home.failed);
    // The unremovable one stays beside the twenty newest; the left-behind runs
    // of the two starts above made room for themselves.
    EXPECT_EQ(failed.front(), names.front());
    EXPECT_EQ(failed.size(), 21u) << testing::PrintToString(failed);
    EXPECT_TRUE(fs::exists(stuck / "pipeline.dot"));
    // The write bit is given back so the stuck file can be deleted again.
    fs::permissions(stuck, fs::perms::owner_all);
}

// The warning appears only when a run directory in proc_failed holds a regular file ending in
// ".panic". A report alone, a panic file directly in proc_failed, or a directory with that name
// are not enough.
TEST(RunDir, PanicRecordOfAFailedRunWarnsAtTheNextStart) {
    const std::string warning =
        "Previous runs of the application were not properly terminated. Please start the application with --help to "
        "find out how to export a bug report.";
    struct Case {
        const char* name;
        std::vector<std::string> files;  // below proc_failed; a trailing "/" makes a directory
        bool warns;
    };
    const Case cases[] = {
        {"panic in a run", {}, true},
        {"exit report only", {"2020-01-01_00_00_00/exit_report.txt"}, false},
        {"panic record directly in proc_failed", {"2020-01-01T00:00:00Z.panic"}, false},
        {"directory named x.panic", {"2020-01-01_00_00_00/x.panic/"}, false},
    };
    // One cache is shared by every case through XDG_CACHE_HOME, so the GStreamer registry is built
    // only once.
    zyr_test::TempDir shared_cache;  // GStreamer's registry is built once for all cases
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        if (c.files.empty()) {
            // A real panic: the log directory cannot be created, which is fatal.
            zyr_test::write_file(home.xdg.data_dir() / "log", "not a directory");
            auto panicked = home.start_and_finish();
            ASSERT_NE(panicked.status, 0) << panicked.err;
            ASSERT_EQ(home.runs().size(), 1u);
            bool recorded = false;
            for (const auto& f : zyr_test::entries_of(home.proc / home.runs().front()))
                recorded = recorded || f.ends_with("Z.panic");
            ASSERT_TRUE(recorded) << panicked.err;
            // The blocker is removed so the checking start below can create its log directory.
            fs::remove(home.xdg.data_dir() / "log");
        }
        for (const std::string& file : c.files) {
            if (file.ends_with("/"))
                fs::create_directories(home.failed / file);
            else
                zyr_test::write_file(home.failed / file, "x");
        }
        // Without a display the start ends after the check, at the graphical start.
        auto result = zyr_test::run({zyr_test::binary_path().string()},
                                    home.xdg.env({{"DISPLAY", std::nullopt},
                                                  {"WAYLAND_DISPLAY", std::nullopt},
                                                  {"XDG_CACHE_HOME", shared_cache.path().string()}}));
        EXPECT_EQ(result.err.find(warning) != std::string::npos, c.warns) << result.err;
    }
}

// Only a run directory is ever moved, archived or deleted: a folder of the
// user's, and a link named like a run leading to one, stay where they are,
// untouched, with a Warn record naming them.
TEST(RunDir, WhatIsNotARunStaysWhereItIsWithAWarning) {
    // Prepared for this test: a real folder in proc, a link named like a run in each of proc and
    // proc_failed, a folder in proc_failed, and one real dead run.
    Home home;
    const fs::path elsewhere = home.xdg.root() / "elsewhere";
    zyr_test::write_file(elsewhere / "mine.txt", "mine");
    zyr_test::write_file(home.proc / "photos" / "p1.jpg", "photo");
    fs::create_directories(home.proc);
    fs::create_directory_symlink(elsewhere, home.proc / "2020-01-01_00_00_00");
    zyr_test::write_file(home.proc / "2020-01-01_00_00_01" / "zyr_player.log", "dead");
    zyr_test::write_file(home.failed / "notes" / "n.txt", "note");
    fs::create_directory_symlink(elsewhere, home.failed / "2020-01-02_00_00_00");
    const fs::path archive = home.xdg.root() / "r.zip";

    auto result = home.start_and_finish();
    ASSERT_EQ(result.status, 0) << result.err;
    // Only the real dead run left proc. The link and the folder stay.
    EXPECT_EQ(zyr_test::entries_of(home.proc), (std::vector<std::string>{"2020-01-01_00_00_00", "photos"}));
    EXPECT_EQ(zyr_test::read_file(home.proc / "photos" / "p1.jpg"), "photo");
    EXPECT_EQ(zyr_test::entries_of(elsewhere), std::vector<std::string>{"mine.txt"})
        << "nothing written through a link";
    // The export took the dead run out of proc_failed into the archive, so only what is not a run
    // remains there.
    EXPECT_EQ(zyr_test::entries_of(home.failed), (std::vector<std::string>{"2020-01-02_00_00_00", "notes"}));
    EXPECT_EQ(zyr_test::read_file(home.failed / "notes" / "n.txt"), "note");
    // The one real dead run went through proc_failed into the archive.
    std::vector<std::string> archived = zyr_test::names_of(zyr_test::read_zip(archive));
    std::sort(archived.begin(), archived.end());
    EXPECT_EQ(archived, (std::vector<std::string>{"zyrplayer/proc_failed/2020-01-01_00_00_01/",
                                                  "zyrplayer/proc_failed/2020-01-01_00_00_01/zyr_player.log"}));
    // Each entry that was left alone is named in its own warning on standard error.
    for (const fs::path& left : {home.proc / "photos", home.proc / "2020-01-01_00_00_00", home.failed / "notes",
                                 home.failed / "2020-01-02_00_00_00"})
        EXPECT_NE(result.err.find("Left '" + left.string() + "' where it is"), std::string::npos) << left << result.err;
}

// "proc" or "proc_failed" a link to a folder of the user's whose folders are
// named like runs: a start stops with an error naming the link, before it has
// made, moved, pruned, archived or deleted anything through it.
TEST(RunDir, ARunFolderThatIsALinkStopsTheStartAndNothingGoesThroughIt) {
    // Each case links proc or proc_failed to the user's folder before the start, then runs either
    // --version or an export.
    if (zyr_test::reran_unprivileged()) return;
    struct Case {
        const char* linked;  // "proc" or "proc_failed"
        const char* option;
    };
    const Case cases[] = {
        {"proc", "--version"},
        {"proc", "--export-bug-report"},
        {"proc_failed", "--version"},
        {"proc_failed", "--export-bug-report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.linked) + " " + c.option);
        Home home;
        const fs::path photos = home.xdg.root() / "photos";
        // Twenty-five folders one day apart is more than pruning keeps, so any pruning through the
        // link would delete some of them.
        for (int i = 0; i < 25; ++i)
            zyr_test::write_file(photos / zyr_test::run_name(1600000000 + i * 86400) / "p1.jpg",
                                 "photo " + std::to_string(i));
        const std::vector<std::string> before = zyr_test::tree_of(photos);
        const fs::path link = home.xdg.data_dir() / c.linked;
        fs::create_directories(link.parent_path());
        fs::create_directory_symlink(photos, link);
        const fs::path archive = home.xdg.root() / "r.zip";

        std::vector<std::string> argv = {zyr_test::binary_path().string(), c.option};
        // Only the export takes the archive's path as an argument.
        if (std::string(c.option) == "--export-bug-report") argv.push_back(archive.string());
        const auto result = zyr_test::run(argv, home.xdg.env());
        EXPECT_NE(result.status, 0) << result.out << result.err;
        EXPECT_NE(result.err.find("Cannot create directory \"" + link.string() +
                                  "\": it is a symbolic link, which is never followed"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(zyr_test::tree_of(photos), before);
        EXPECT_TRUE(fs::is_symlink(link));
        // The start stops before it writes the archive.
        EXPECT_FALSE(fs::exists(archive));
    }
}

// "proc" or "proc_failed" made a link to a folder of the user's while a run
// goes on, the real folder moved aside. The run's end goes through neither:
// what the link leads to stays as it was, the run says what it left alone, and
// it ends as it would have. "proc_failed" made unreadable instead, the pruning
// fails and the error exit still has the run's directory to report into.
struct RunEndCase {
    // Name of the case, used by PrintTo and in the test name.
    const char* name;
    const char* linked;      // "proc", "proc_failed" or ""
    bool unreadable_failed;  // "proc_failed" made unreadable to this user (as nobody only: root reads it)
    bool unprivileged;
    int status;
    const char* logged;  // in the run's log; <run>, <proc> and <failed> stand for their paths
    bool run_removed;
    const char* report;  // the start of the run's "exit_report.txt", or "" for none
};

// gtest uses this to print a parameter by its name instead of as raw bytes.
void PrintTo(const RunEndCase& value, std::ostream* os) { *os << value.name; }

class RunEnd : public testing::TestWithParam<RunEndCase> {};

// Replaces every occurrence of each placeholder, searching from the start of the text again after
// each replacement. "<run>" goes first, so its path is already filled in before "<proc>" is
// replaced.
std::string with_paths(std::string text, const zyr_test::RunDirHome& home, const std::string& run) {
    const std::pair<std::string, fs::path> names[] = {
        {"<run>", home.proc / run}, {"<proc>", home.proc}, {"<failed>", home.failed}};
    for (const auto& [name, path] : names)
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name))
            text.replace(at, name.size(), path.string());
    return text;
}

TEST_P(RunEnd, GoesThroughNoLinkMadeMeanwhileAndEndsAsItWould) {
    const RunEndCase& c = GetParam();
    if (c.unprivileged && zyr_test::reran_unprivileged()) return;
    zyr_test::RunDirHome home;
    // A start with no file to play; it is a graphical run that stays up until quit.
    zyr_test::Program program(home.xdg, {});
    // "App message:" in the log shows the program is up, so its run directory exists and can be
    // named.
    ASSERT_TRUE(program.wait_for_log(
        [](const std::string& log) { return log.find("App message:") != std::string::npos; }, 120s))
        << program.output();
    const std::string run = program.run();
    ASSERT_FALSE(run.empty());

    // The user's folder holds one named as this run is, and more named as runs.
    const fs::path photos = home.xdg.root() / "photos";
    // With proc made a link, proc/<run> would name exactly this folder, so any write or removal
    // meant for the run would land in it.
    zyr_test::write_file(photos / run / "p1.jpg", "named as the run");
    for (int i = 0; i < 25; ++i)
        zyr_test::write_file(photos / zyr_test::run_name(1600000000 + i * 86400) / "p1.jpg",
                             "photo " + std::to_string(i));
    const std::vector<std::string> before = zyr_test::tree_of(photos);
    if (*c.linked) {
        const fs::path link = home.xdg.data_dir() / c.linked;
        // The real folder is renamed aside before the link takes its place, so the run's files
        // still exist at the moved path.
        fs::rename(link, home.xdg.data_dir() / (std::string(c.linked) + ".moved"));
        fs::create_directory_symlink(photos, link);
    }
    if (c.unreadable_failed) fs::permissions(home.failed, fs::perms::none);

    program.quit();
    const std::optional<int> status = program.wait_exit(30s);
    // Permissions are given back before any assertion, so a failing ASSERT cannot leave
    // proc_failed unreadable.
    if (c.unreadable_failed) fs::permissions(home.failed, fs::perms::owner_all);
    ASSERT_TRUE(status.has_value()) << "the quit did not end the program\n" << program.log_tail();
    EXPECT_EQ(*status, c.status) << program.output();
    EXPECT_EQ(zyr_test::tree_of(photos), before);
    EXPECT_NE(program.log().find(with_paths(c.logged, home, run)), std::string::npos) << program.log_tail();
    // Through the link "proc" would name the user's folder of the run's name.
    if (std::string(c.linked) != "proc") {
        EXPECT_EQ(!fs::exists(home.proc / run), c.run_removed);
    }
    if (*c.report) {
        EXPECT_TRUE(
            zyr_test::read_file(home.proc / run / "exit_report.txt").starts_with(with_paths(c.report, home, run)))
            << zyr_test::read_file(home.proc / run / "exit_report.txt");
    }
}

constexpr const char* kProcLinked = "Left '<run>' where it is: '<proc>' is a symbolic link, which is never followed";
constexpr const char* kFailedLinked =
    "Pruned no failed runs in '<failed>': it is a symbolic link, which is never followed";

// Reading the cases: a link alone changes nothing about the exit. An unreadable proc_failed gives
// status 1 with a report. When proc is also linked, the report file can't be opened, so only the
// log tells why.
INSTANTIATE_TEST_SUITE_P(
    RunDir, RunEnd,
    testing::Values(
        RunEndCase{"proc_linked", "proc", false, false, 0, kProcLinked, false, ""},
        RunEndCase{"proc_linked_unprivileged", "proc", false, true, 0, kProcLinked, false, ""},
        RunEndCase{"proc_failed_linked", "proc_failed", false, false, 0, kFailedLinked, true, ""},
        RunEndCase{"proc_failed_linked_unprivileged", "proc_failed", false, true, 0, kFailedLinked, true, ""},
        RunEndCase{"proc_failed_unreadable", "", true, true, 1, "ERROR [zyr_player] Cannot list directory '<failed>'",
                   false, "The program run exited with error:\nCannot list directory '<failed>'"},
        RunEndCase{"proc_failed_unreadable_proc_linked", "proc", true, true, 1,
                   "Cannot open report file\n\nCaused by:\n    '<proc>' is a symbolic link, which is never followed",
                   false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
