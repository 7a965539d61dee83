// --export-bug-report on the real binary: the archive, the result line and the
// failures, with temporary XDG directories and no display.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <optional>

#include "tests/run_dir_support.h"
#include "tests/support/program.h"
#include "zyr-investigator/tests/zip_entries.h"

namespace fs = std::filesystem;

namespace {

// Test home for the real binary, built on RunDirHome; its `failed` and `proc` directories are
// where run directories are looked for and created.
struct Home : zyr_test::RunDirHome {
    std::vector<std::string> env() const {
        // Unsetting both display variables runs each export with no display, as the file header
        // requires.
        return xdg.env({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    }
    zyr_test::ProgramResult export_to(const fs::path& archive) {
        // Runs the real binary with `--export-bug-report` and the archive path as one argument, so
        // paths with spaces reach it unsplit.
        return zyr_test::run({zyr_test::binary_path().string(), "--export-bug-report", archive.string()}, env());
    }
    // Two failed runs; the second has a 300000-byte log, a nested `graphs` directory and a file
    // name with colons, so the checks cover large content, subdirectories and unusual names.
    void make_failed_runs() {
        zyr_test::write_file(failed / "2025-03-04_08_00_01" / "zyr_player.log", "first run\n");
        zyr_test::write_file(failed / "2025-03-04_08_00_01" / "exit_report.txt", zyr_test::kDeadRunText);
        zyr_test::write_file(failed / "2025-03-04_09_30_00" / "zyr_player.log", std::string(300000, 'l'));
        zyr_test::write_file(failed / "2025-03-04_09_30_00" / "graphs" / "playing.dot", "digraph {}\n");
        zyr_test::write_file(failed / "2025-03-04_09_30_00" / "2025-03-04T08:30:01Z.panic", "Thread 'main' ...");
    }
};

using zyr_test::lines_of;

// Only a whole line counts, so the expected sentence buried inside a longer line does not pass.
bool has_line(const std::string& text, const std::string& line) {
    const auto lines = lines_of(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CommandLineExport, ArchivesTheFailedRunsWithBzip2AndRemovesThem) {
    Home home;
    home.make_failed_runs();
    // The space in the file name checks that the result line quotes the path exactly as given.
    const fs::path archive = home.xdg.root() / "bug report.zip";
    auto result = home.export_to(archive);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(has_line(result.out, "The bug report saved to '" + archive.string() + "'")) << result.out;

    const auto entries = zyr_test::read_zip(archive);
    auto names = zyr_test::names_of(entries);
    // Sorted, because the test does not fix the order of entries in the archive.
    std::sort(names.begin(), names.end());
    // Every directory level is its own entry, ending in '/', beside the files it holds.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "zyrplayer/proc_failed/2025-03-04_08_00_01/",
                         "zyrplayer/proc_failed/2025-03-04_08_00_01/exit_report.txt",
                         "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log",
                         "zyrplayer/proc_failed/2025-03-04_09_30_00/",
                         "zyrplayer/proc_failed/2025-03-04_09_30_00/2025-03-04T08:30:01Z.panic",
                         "zyrplayer/proc_failed/2025-03-04_09_30_00/graphs/",
                         "zyrplayer/proc_failed/2025-03-04_09_30_00/graphs/playing.dot",
                         "zyrplayer/proc_failed/2025-03-04_09_30_00/zyr_player.log",
                     }));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        const bool dir = e.name.back() == '/';
        // Directories are stored with method 0, and files with method 12, which is bzip2 in the
        // ZIP format.
        EXPECT_EQ(e.method, dir ? 0 : 12);
        // 040755 is a directory with rwxr-xr-x, and 0100644 is a regular file with rw-r--r--.
        EXPECT_EQ(e.unix_mode, dir ? 040755u : 0100644u);
        // All entries carry the same DOS time and date, so each one is compared with the first
        // entry.
        EXPECT_EQ(e.dos_time, entries.front().dos_time);
        EXPECT_EQ(e.dos_date, entries.front().dos_date);
        if (e.name.ends_with("09_30_00/zyr_player.log")) {
            EXPECT_EQ(e.content, std::string(300000, 'l'));
        }
        if (e.name.ends_with("08_00_01/exit_report.txt")) {
            EXPECT_EQ(e.content, zyr_test::kDeadRunText);
        }
    }
    // A second, independent reader agrees.
    auto tested = zyr_test::run({"unzip", "-tq", archive.string()}, zyr_test::environment_with({}));
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;

    // After a successful export the exported runs are gone from the failed directory.
    EXPECT_TRUE(zyr_test::entries_of(home.failed).empty());
}

TEST(CommandLineExport, WithoutFailedRunsSaysSoAndWritesNothing) {
    Home home;
    const fs::path archive = home.xdg.root() / "r.zip";
    auto result = home.export_to(archive);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(has_line(result.out, "No bug reports are available, nothing exported")) << result.out;
    // With nothing to export, no archive file is created, not even an empty one.
    EXPECT_FALSE(fs::exists(archive));
}

TEST(CommandLineExport, FailureEndsWithStatusOneAndAnExitReport) {
    Home home;
    home.make_failed_runs();
    // The parent directory `missing` does not exist, so creating the archive fails with ENOENT,
    // which is error 2 in the message.
    const fs::path archive = home.xdg.root() / "missing" / "r.zip";
    auto result = home.export_to(archive);
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string error =
        "Cannot create archive '" + archive.string() + "'\n\nCaused by:\n    No such file or directory (os error 2)";
    EXPECT_NE(result.err.find(error), std::string::npos) << result.err;

    // The failing export is itself a run, with a directory under `proc`; files there are dropped,
    // so exactly one directory should remain.
    std::vector<std::string> runs = zyr_test::entries_of(home.proc);
    std::erase_if(runs, [&](const std::string& n) { return !fs::is_directory(home.proc / n); });
    ASSERT_EQ(runs.size(), 1u);
    // The exit report holds the same error chain that was printed to stderr.
    EXPECT_EQ(zyr_test::read_file(home.proc / runs.front() / "exit_report.txt"),
              "The program run exited with error:\n" + error + "\n");
    // After a failed export both failed runs are still in place.
    EXPECT_EQ(zyr_test::entries_of(home.failed),
              (std::vector<std::string>{"2025-03-04_08_00_01", "2025-03-04_09_30_00"}));
}

TEST(CommandLineExport, DestinationAmongTheRunDirectoriesIsRefused) {
    Home home;
    home.make_failed_runs();
    // Refused destinations: inside a run directory, directly in the failed directory, and in the
    // `proc` directory.
    const fs::path destinations[] = {home.failed / "2025-03-04_08_00_01" / "r.zip", home.failed / "r.zip",
                                     home.proc / "r.zip"};
    for (const fs::path& archive : destinations) {
        SCOPED_TRACE(archive);
        auto result = home.export_to(archive);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("Cannot create archive '" + archive.string() + "'"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(archive));
        // Each refusal leaves the other run's contents untouched.
        EXPECT_EQ(zyr_test::entries_of(home.failed / "2025-03-04_09_30_00"),
                  (std::vector<std::string>{"2025-03-04T08:30:01Z.panic", "graphs", "zyr_player.log"}));
    }
}

TEST(CommandLineExport, KilledExportLeavesTheDestinationAsItWas) {
    Home home;
    home.make_failed_runs();
    // Sparse: large enough to be caught in the middle, without using the disk.
    const fs::path big = home.failed / "2025-03-04_08_00_01" / "big.log";
    zyr_test::write_file(big, "");
    // 512u << 20 is 512 MiB; a sparse file takes this long to read, so the kill lands mid-export
    // without filling the disk.
    fs::resize_file(big, 512u << 20);
    const fs::path archive = home.xdg.root() / "reports" / "report.zip";
    zyr_test::write_file(archive, "the previous report");
    {
        zyr_test::Started started({"--export-bug-report", archive.string()}, home.env());
        // The kill comes only once the process has the big file open, so it is certainly in the
        // middle of writing the archive.
        ASSERT_TRUE(zyr_test::wait_until([&] { return started.has_open(big); })) << "the export never read the file";
        started.kill();
    }
    // Neither a partial archive nor any other file is left beside the earlier report, and its
    // content is unchanged.
    EXPECT_EQ(zyr_test::entries_of(archive.parent_path()), std::vector<std::string>{"report.zip"});
    EXPECT_EQ(zyr_test::read_file(archive), "the previous report");
    EXPECT_EQ(zyr_test::entries_of(home.failed),
              (std::vector<std::string>{"2025-03-04_08_00_01", "2025-03-04_09_30_00"}));
}

// Killed in the last moment before the archive takes its name, on a file
// system with unnamed files (the file has had a hidden name for an instant)
// and on one without (it had one all along): the hidden file is left, and the
// next start removes it.
TEST(CommandLineExport, KilledJustBeforeTheRenameLeavesAHiddenFileThatTheNextStartRemoves) {
    // True keeps the fault library's default; false sets ZYR_FAULT_NO_UNNAMED_FILES so that the
    // other file-system behaviour is exercised.
    for (const bool unnamed_files : {true, false}) {
        SCOPED_TRACE(unnamed_files ? "unnamed files" : "no unnamed files");
        Home home;
        home.make_failed_runs();
        // A canonical path, so the same resolved string is given as the argument and as
        // ZYR_FAULT_KILL_AT_RENAME.
        const fs::path shelf = fs::canonical(home.xdg.root()) / "reports";
        fs::create_directories(shelf);
        const fs::path archive = shelf / "out.zip";
        std::map<std::string, std::optional<std::string>> faults = {{"DISPLAY", std::nullopt},
                                                                    {"WAYLAND_DISPLAY", std::nullopt},
                                                                    {"LD_PRELOAD", ZYR_FILE_FAULTS},
                                                                    {"ZYR_FAULT_KILL_AT_RENAME", archive.string()}};
        if (!unnamed_files) faults["ZYR_FAULT_NO_UNNAMED_FILES"] = "1";
        auto killed = zyr_test::run({zyr_test::binary_path().string(), "--export-bug-report", archive.string()},
                                    home.xdg.env(faults));
        // Death by SIGKILL shows that the preloaded hook reached the rename of this archive.
        ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
        const std::vector<std::string> left = zyr_test::entries_of(shelf);
        ASSERT_EQ(left.size(), 1u) << testing::PrintToString(left);
        // The leftover is hidden and named like `.out.zip.<suffix>.part`, never `out.zip` itself.
        EXPECT_TRUE(left.front().starts_with(".out.zip.") && left.front().ends_with(".part")) << left.front();

        // A plain export to another name in the same directory removes the leftover, so only
        // `next.zip` remains.
        auto next = home.export_to(shelf / "next.zip");
        ASSERT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(zyr_test::entries_of(shelf), std::vector<std::string>{"next.zip"});
        // The killed export's run, now a failed run, went into the archive without any record.
        for (const std::string& name : zyr_test::names_of(zyr_test::read_zip(shelf / "next.zip")))
            EXPECT_EQ(name.find("beside_"), std::string::npos) << name;
    }
}

}  // namespace
