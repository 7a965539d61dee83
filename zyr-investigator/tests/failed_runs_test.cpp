// The failed-run test, the error exit's report and the panic record, in this
// process's own run directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "platform/fatal/fatal.h"
#include "tests/run_dir_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/panic_record.h"
#include "zyr-investigator/src/paths.h"
#include "zyr-investigator/src/proc_dir.h"

namespace fs = std::filesystem;
namespace proc_dir = zyr_investigator::proc_dir;

namespace {

// Sets up the program's paths once per process, under a temporary folder kept for the life of the
// process. Both statics are built in order on the first call, so misc::init runs once before any
// test touches proc_dir; later calls only return the same path.
const fs::path& base() {
    static zyr_test::TempDir dir;
    static const fs::path path = [] {
        zyr_investigator::misc::init(dir / "zyrplayer");
        return dir / "zyrplayer";
    }();
    return path;
}

void clear_failed_runs() {
    (void)base();
    // Removes everything below the failed-runs folder but keeps the folder itself.
    for (const auto& entry : fs::directory_iterator(proc_dir::failed_path())) fs::remove_all(entry.path());
}

// A run counts only when a regular file whose own extension is .panic sits inside a run's folder
// below proc_failed. A .panic file directly in proc_failed, a folder named x.panic, or an exit
// report alone do not count.
TEST(FailedRuns, OnlyARunHoldingAPanicRecordCounts) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // below proc_failed; a trailing "/" makes a directory
        bool expected;
    };
    const Case cases[] = {
        {"panic in a run", {"2025-01-01_00_00_00/2025-01-01T00:00:00Z.panic"}, true},
        {"panic beside the log",
         {"2025-01-01_00_00_00/zyr_player.log", "2025-01-01_00_00_01/exit_report.txt",
          "2025-01-01_00_00_01/2025-01-01T00:00:01.123456789Z.panic"},
         true},
        {"exit report only", {"2025-01-01_00_00_00/exit_report.txt"}, false},
        {"panic file directly in proc_failed", {"2025-01-01T00:00:00Z.panic"}, false},
        {"directory named x.panic", {"2025-01-01_00_00_00/x.panic/"}, false},
        {"no extension of its own", {"2025-01-01_00_00_00/.panic", "2025-01-01_00_00_00/x.panic.txt"}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty proc_failed.
        clear_failed_runs();
        for (const std::string& file : c.files) {
            const fs::path path = proc_dir::failed_path() / file;
            // A trailing slash makes a folder; anything else makes a one-byte file.
            if (file.ends_with("/"))
                fs::create_directories(path);
            else
                zyr_test::write_file(path, "x");
        }
        // For ".panic" std::filesystem reports no extension at all, since a leading dot marks a
        // hidden name, and for x.panic.txt it reports ".txt"; so that case expects false.
        auto answer = proc_dir::has_failed_runs();
        ASSERT_TRUE(answer.ok()) << answer.error().full();
        EXPECT_EQ(*answer, c.expected);
    }
    clear_failed_runs();
}

TEST(FailedRuns, AFailedRunThatCannotBeReadCountsAndIsNamedInAWarning) {
    if (zyr_test::reran_unprivileged()) return;
    auto& log = zyr_test::CapturedLog::install();
    clear_failed_runs();
    const fs::path run = proc_dir::failed_path() / "2025-01-01_00_00_00";
    zyr_test::write_file(run / "exit_report.txt", "x");
    // With no permissions the run cannot be listed, so has_failed_runs meets EACCES (os error 13)
    // on it.
    fs::permissions(run, fs::perms::none);
    log.take();
    auto answer = proc_dir::has_failed_runs();
    // Permissions are restored before any assertion, since a failed ASSERT would return early and
    // leave a folder that clear_failed_runs could not enter.
    fs::permissions(run, fs::perms::owner_all);
    clear_failed_runs();
    ASSERT_TRUE(answer.ok()) << answer.error().full();
    // The unreadable run still counts as failed, and the warning names it with its error chain.
    EXPECT_TRUE(*answer);
    EXPECT_EQ(log.take_messages(platform::log::Level::Warn),
              std::vector<std::string>{"Cannot list directory '" + run.string() +
                                       "'\n\nCaused by:\n    Permission denied (os error 13)"});
}

TEST(Pruning, KeepsTheTwentyNewestAndPassesOverWhatItCannotRemove) {
    if (zyr_test::reran_unprivileged()) return;
    auto& log = zyr_test::CapturedLog::install();
    zyr_test::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 25; ++i) {
        // Seconds 0 to 9 get a leading zero, as in "_03", so the names sort by number: _00 is the
        // oldest and _24 the newest.
        names.push_back("2025-01-01_00_00_" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        zyr_test::write_file(dir / names.back() / "zyr_player.log", "x");
    }
    // The oldest holds a file in a folder the user may not change; the next
    // cannot be read at all; the third is being archived by another process.
    const fs::path stuck = dir / names[0] / "graphs";
    zyr_test::write_file(stuck / "pipeline.dot", "digraph {}");
    // Read and enter only: the file inside cannot be deleted, so the oldest run cannot be removed
    // as a whole.
    fs::permissions(stuck, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir / names[1], fs::perms::none);
    // The lock is held until the end of the test, which covers the whole cleanup.
    zyr_test::LockHolder archiving({dir / names[2]});
    log.take();

    // Of the 25 runs, the 20 newest (names[5] to names[24]) stay. Of the five oldest, only
    // names[3] and names[4] can go, so 23 are left.
    auto cleaned = proc_dir::cleanup_failed_runs(dir.path());
    // Permissions are restored before the assertions, so the temporary folder can be removed even
    // when one of them fails.
    fs::permissions(stuck, fs::perms::owner_all);
    fs::permissions(dir / names[1], fs::perms::owner_all);
    ASSERT_TRUE(cleaned.ok()) << cleaned.error().full();
    std::vector<std::string> expected = {names[0], names[1], names[2]};
    expected.insert(expected.end(), names.begin() + 5, names.end());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::exists(dir / names[1] / "zyr_player.log"));
    EXPECT_TRUE(fs::exists(dir / names[2] / "zyr_player.log"));
    const std::string denied = "'\n\nCaused by:\n    Permission denied (os error 13)";
    // Only the two runs that could not be removed are warned about; the locked one is passed over
    // in silence.
    EXPECT_EQ(log.take_messages(platform::log::Level::Warn),
              (std::vector<std::string>{"Cannot remove directory '" + (dir / names[0]).string() + denied,
                                        "Cannot remove directory '" + (dir / names[1]).string() + denied}));
}

// The dead-run sweep over a "proc" of the test's own.
struct SweepHome {
    // Members are initialized in declaration order, so dir is built before proc and proc before
    // run; each path is built from the one before it.
    zyr_test::TempDir dir;
    fs::path proc = dir / "proc";
    fs::path failed = dir / "proc_failed";
    fs::path run = proc / "2025-01-01_00_00_00";
    SweepHome() {
        zyr_test::write_file(run / "zyr_player.log", "x");
        // The empty run.lock is the file a live run holds locked, as in the live-run case below.
        // Nobody holds it here, so the run counts as dead.
        zyr_test::write_file(run / "run.lock", "");
        fs::create_directories(failed);
    }
};

// A dead run's records of hidden files beside destinations: the sweep removes
// the program's own unfinished file, and nothing that a record names past a
// NUL (the system reads the path before it) or with a control character.
TEST(Sweep, RemovesOnlyTheUnfinishedFilesADeadRunRecordedAsTheyAre) {
    if (zyr_test::reran_unprivileged()) return;
    SweepHome home;
    const fs::path shelf = home.dir / "shelf";
    // Only this file matches its record exactly; the other two files in the shelf are the user's.
    zyr_test::write_file(shelf / ".out.zip.1a2b3c4d.part", "unfinished");
    zyr_test::write_file(shelf / "thesis.odt", "the user's");
    // This path holds a newline, a control character, so its record is not followed.
    zyr_test::write_file(shelf / ".out\n.zip.2b3c4d5e.part", "the user's");
    // Each beside_ record holds a full path, and the record's name ends in the same eight
    // characters as the part file's name.
    zyr_test::write_file(home.run / "beside_1a2b3c4d", (shelf / ".out.zip.1a2b3c4d.part").string());
    zyr_test::write_file(home.run / "beside_2b3c4d5e", (shelf / ".out\n.zip.2b3c4d5e.part").string());
    // std::string(1, '\0') puts a real NUL into the record, which a "\0" inside a string literal
    // would not, since it would end the string there. What comes before the NUL is thesis.odt.
    zyr_test::write_file(home.run / "beside_3c4d5e6f",
                         (shelf / "thesis.odt").string() + std::string(1, '\0') + "/.t.zip.3c4d5e6f.part");

    // The sweep both removes the recorded file and moves the dead run to proc_failed, as the last
    // check shows.
    proc_dir::move_failed_runs(home.proc, home.failed);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(shelf)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".out\n.zip.2b3c4d5e.part", "thesis.odt"}));
    EXPECT_EQ(zyr_test::read_file(shelf / "thesis.odt"), "the user's");
    EXPECT_TRUE(fs::exists(home.failed / home.run.filename() / "zyr_player.log"));
}

TEST(Sweep, ARunItCannotOpenLockOrMoveIsPassedOverWithAWarning) {
    if (zyr_test::reran_unprivileged()) return;
    auto& log = zyr_test::CapturedLog::install();
    const std::string denied = "'\n\nCaused by:\n    Permission denied (os error 13)";
    using Holder = std::unique_ptr<zyr_test::LockHolder>;
    struct Case {
        const char* name;
        // Makes the run what the case is about; may hand back a lock holder.
        std::function<Holder(const SweepHome&)> make;
        bool moved;
        std::string report;  // "exit_report.txt" afterwards; empty: none
        // The Warn records, given the run's path and the path it would move to.
        std::function<std::vector<std::string>(const fs::path&, const fs::path&)> warnings;
    };
    const auto none = [](const fs::path&, const fs::path&) { return std::vector<std::string>{}; };
    // An unreadable run and an unreadable lock file both fail when the lock file is opened, so
    // they share this warning.
    const auto lock_file_denied = [&](const fs::path& run, const fs::path&) {
        return std::vector<std::string>{"Cannot open lock file '" + (run / "run.lock").string() + denied};
    };
    // Only the dead run is moved, and it is given the exit report kDeadRunText; every other case
    // leaves the run in proc.
    const Case cases[] = {
        {"dead run", [](const SweepHome&) { return Holder(); }, true, zyr_test::kDeadRunText, none},
        {"unreadable run",
         [](const SweepHome& h) {
             fs::permissions(h.run, fs::perms::none);
             return Holder();
         },
         false, "", lock_file_denied},
        {"unreadable lock file",
         [](const SweepHome& h) {
             fs::permissions(h.run / "run.lock", fs::perms::none);
             return Holder();
         },
         false, "", lock_file_denied},
        {"run that cannot be moved",
         [](const SweepHome& h) {
             zyr_test::write_file(h.run / "exit_report.txt", "its own");
             // Read and enter only keeps the run from being moved out of proc, and its own exit
             // report stays unchanged.
             fs::permissions(h.run, fs::perms::owner_read | fs::perms::owner_exec);
             return Holder();
         },
         false, "its own",
         [&](const fs::path& run, const fs::path& target) {
             return std::vector<std::string>{"Cannot move failed run data directory from '" + run.string() + "' to '" +
                                             target.string() + denied};
         }},
        {"run a report is reading",
         [](const SweepHome& h) { return std::make_unique<zyr_test::LockHolder>(std::vector<fs::path>{h.run}); }, false,
         "", none},
        {"live run",
         [](const SweepHome& h) {
             // A lock on the run folder itself, as a report reading it holds, and a lock on
             // run.lock, as a live run holds, both make the sweep skip the run without a warning.
             return std::make_unique<zyr_test::LockHolder>(std::vector<fs::path>{h.run / "run.lock"});
         },
         false, "", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SweepHome home;
        // make may return an empty holder. The reset after the sweep releases any lock before the
        // checks run.
        Holder holder = c.make(home);
        log.take();
        proc_dir::move_failed_runs(home.proc, home.failed);
        holder.reset();
        const auto warnings = log.take_messages(platform::log::Level::Warn);
        const fs::path target = home.failed / home.run.filename();
        // The checks look in proc_failed for a moved run and in proc otherwise.
        const fs::path now = c.moved ? target : home.run;
        // Permissions are restored on the folder first, because run.lock inside it cannot be
        // reached before that. This also lets the temporary folder be removed afterwards.
        fs::permissions(now, fs::perms::owner_all);
        fs::permissions(now / "run.lock", fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(fs::exists(now / "zyr_player.log"));
        EXPECT_EQ(fs::exists(home.run), !c.moved);
        const fs::path report = now / "exit_report.txt";
        EXPECT_EQ(fs::exists(report) ? zyr_test::read_file(report) : "", c.report);
        EXPECT_EQ(warnings, c.warnings(home.run, target));
    }
}

TEST(RunDirName, ATakenNameGetsTheNextFreeNumberInTheNamesOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> taken;  // a trailing "/" makes a directory
        std::string expected;
        std::vector<std::string> in_use = {};  // names an ended run's kept log still has
    };
    const std::string second = "2025-03-05_10_43_42";
    const Case cases[] = {
        {"free", {}, second},
        {"taken by a run", {second + "/"}, second + "_001"},
        {"taken by a file", {second}, second + "_001"},
        {"two taken", {second + "/", second + "_001/"}, second + "_002"},
        {"a gap is filled", {second + "/", second + "_002/"}, second + "_001"},
        {"a kept log has the free ones", {second + "/"}, second + "_003", {second + "_001", second + "_002"}},
    };
    // Static so that the lambda passed below can read it without capturing anything; each case
    // sets it before the call.
    static std::vector<std::string> in_use;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zyr_test::TempDir proc;
        for (const std::string& taken : c.taken) {
            if (taken.ends_with("/"))
                fs::create_directories(proc / taken);
            else
                zyr_test::write_file(proc / taken, "x");
        }
        in_use = c.in_use;
        // A name counts as taken when anything exists at that path or the predicate reports it.
        // For example, with the bare name a folder and _001 and _002 in use, _003 is created; with
        // only _002 taken, the gap _001 is used.
        auto run = proc_dir::create_free_run_dir(proc.path(), second, [](const std::string& name) {
            return std::find(in_use.begin(), in_use.end(), name) != in_use.end();
        });
        ASSERT_TRUE(run.ok()) << run.error().full();
        EXPECT_EQ(*run, proc / c.expected);
        EXPECT_TRUE(fs::is_directory(*run));
    }
    // Pruning removes the smallest names first: they must be the oldest runs.
    const std::vector<std::string> in_start_order = {"2025-03-05_10_43_41", second,          second + "_001",
                                                     second + "_002",       second + "_010", "2025-03-05_10_43_43"};
    // Three-digit numbers keep start order: "_010" sorts after "_002", the bare name sorts before
    // its own "_001" as a prefix, and "..._42_010" sorts before "..._43" because '2' comes before
    // '3' where they first differ.
    std::vector<std::string> sorted = in_start_order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, in_start_order);
}

TEST(FailedRuns, ExitReportIsAppended) {
    (void)base();
    // The report starts with earlier text, so the check shows the new entries are appended rather
    // than written over it.
    const fs::path report = proc_dir::run_dir() / "exit_report.txt";
    zyr_test::write_file(report, "earlier text\n");
    proc_dir::write_exit_report(platform::Error("disk full").context("Cannot save").context("Cannot export"));
    proc_dir::write_exit_report(platform::Error("second"));
    // The outermost context comes first, and a chain of causes is numbered from 0. An error with
    // no causes gets no "Caused by" part, and each entry ends with a line end.
    EXPECT_EQ(zyr_test::read_file(report),
              "earlier text\n"
              "The program run exited with error:\n"
              "Cannot export\n\nCaused by:\n    0: Cannot save\n    1: disk full\n"
              "The program run exited with error:\nsecond\n");
    // Removed so that no later test finds this text.
    fs::remove(report);
}

std::vector<fs::path> panic_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(proc_dir::run_dir()))
        if (entry.path().extension() == ".panic") files.push_back(entry.path());
    return files;
}

class PanicHook : public testing::Test {
protected:
    void SetUp() override {
        // "fast" forks the child without running the test binary again, so the child uses the
        // paths already set up in this process.
        GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this process's run directory
        (void)base();
        (void)proc_dir::run_dir();
        for (const auto& file : panic_files()) fs::remove(file);
    }
};

TEST_F(PanicHook, WritesTheRecordToStandardErrorAndIntoTheRunDirectory) {
    // The child dies by SIGABRT, and the pattern is matched against its standard error. The same
    // record must then be in a file named by UTC time, with an optional nine-digit fraction.
    EXPECT_EXIT(
        {
            proc_dir::install_panic_hook();
            platform::fatal("boom");
        },
        testing::KilledBySignal(SIGABRT), "Thread 'main' panicked at 'boom': .*failed_runs_test\\.cpp:[0-9]+:[0-9]+\n");
    const auto files = panic_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{9})?Z\.panic)")))
        << files[0];
    const std::string record = zyr_test::read_file(files[0]);
    EXPECT_TRUE(std::regex_search(record, std::regex("^Thread 'main' panicked at 'boom': .*failed_runs_test\\.cpp:"
                                                     "[0-9]+:[0-9]+\n.+")))
        << record;
}

TEST_F(PanicHook, ThreadWithoutANameAndPanicWithoutText) {
    // A thread started without a name and an empty message get the placeholders '<unnamed>' and
    // '<no panic message>'.
    EXPECT_EXIT(
        {
            proc_dir::install_panic_hook();
            std::thread([] { platform::fatal(""); }).join();
        },
        testing::KilledBySignal(SIGABRT), "Thread '<unnamed>' panicked at '<no panic message>': ");
    const auto files = panic_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(zyr_test::read_file(files[0]).starts_with("Thread '<unnamed>' panicked at '<no panic message>': "));
}

TEST_F(PanicHook, UnwritableRecordIsReportedOnStandardError) {
    // The child deletes its run folder before failing, so writing the record fails with errno 2.
    // The hook reports that on standard error after the panic text, and the child still aborts.
    EXPECT_EXIT(
        {
            proc_dir::install_panic_hook();
            fs::remove_all(proc_dir::run_dir());
            platform::fatal("boom");
        },
        testing::KilledBySignal(SIGABRT),
        "Thread 'main' panicked at 'boom'(.|\n)*Cannot write panic into file '.*Z\\.panic': No such file or "
        "directory \\(os error 2\\)\n");
}

// Whole seconds give no fraction, while any nanoseconds give all nine digits, zero-padded: 1000 ns
// becomes ".000001000".
TEST(PanicRecord, FileNameIsTheUtcTimeWithNanosecondsWhenThereAreAny) {
    struct Case {
        std::timespec time;
        const char* name;
    };
    const Case cases[] = {
        {{1741167822, 0}, "2025-03-05T09:43:42Z.panic"},
        {{1741167822, 123456789}, "2025-03-05T09:43:42.123456789Z.panic"},
        {{1741167822, 1000}, "2025-03-05T09:43:42.000001000Z.panic"},
    };
    for (const auto& c : cases) EXPECT_EQ(zyr_investigator::panic_record::file_name(c.time), c.name);
}

}  // namespace
