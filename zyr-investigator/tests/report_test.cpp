// Reports, exports and the move to the trash over this process's run directories.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/run_dir_support.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/paths.h"
#include "zyr-investigator/src/proc_dir.h"
#include "zyr-investigator/tests/zip_entries.h"

namespace fs = std::filesystem;
namespace proc_dir = zyr_investigator::proc_dir;

namespace {

// One temporary home shared by every test in this process: the environment, the data folder and a
// plain report callback are set up once, and each test then cleans up the runs it left so the next
// one starts from the same state.
struct Home {
    zyr_test::TempDir dir;
    // The base folder sits under the XDG data folder as "zyrplayer", so archive entry names begin
    // with "zyrplayer/proc/" or "zyrplayer/proc_failed/".
    fs::path base = dir / "data" / "zyrplayer";
    Home() {
        // GLib reads these once: the trash must land in this temporary home.
        setenv("HOME", (dir / "home").c_str(), 1);
        // With XDG_DATA_HOME here, the trash tests find moved runs under dir/data/Trash/files.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        fs::create_directories(dir / "home");
        // This has to run before any proc_dir call, since failed_path(), proc_path() and run_dir()
        // are read against this base.
        zyr_investigator::misc::init(base);
        // Unlike the dialog tests' hook, this callback never waits: it only writes the system
        // information the report archives as "sysinfo.txt".
        proc_dir::set_report_callback([] { zyr_investigator::misc::write_system_information(); });
    }
};

// A function-local static, so the first test to call this builds the home and every later call
// returns the same one; each test calls it before touching a proc_dir path.
const Home& home() {
    static Home h;
    return h;
}

// A failed run as these tests expect to find it: a log and an exit report, which are the two file
// entries the export tests list for each run.
fs::path make_failed_run(const std::string& name) {
    const fs::path run = proc_dir::failed_path() / name;
    zyr_test::write_file(run / "zyr_player.log", "log of " + name + "\n");
    zyr_test::write_file(run / "exit_report.txt", "The program run was aborted unexpectedly.");
    return run;
}

// Sorted so tests can compare against a literal list whatever order the directory iteration gives.
std::vector<std::string> failed_entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(proc_dir::failed_path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// remove_all on a symbolic link removes the link and leaves its target, so the link tests can rely
// on this without harming the user's folders.
void clear_failed_runs() {
    for (const auto& e : fs::directory_iterator(proc_dir::failed_path())) fs::remove_all(e.path());
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The current run is archived and kept (its lock still there), while each failed run is archived
// and then removed.
TEST(Report, ArchivesTheCurrentRunAndTheFailedRunsAndDeletesOnlyTheFailedOnes) {
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    const fs::path run = proc_dir::run_dir();
    // Zip directory entries end in "/", so the run's own entry is matched with a trailing slash.
    const std::string run_name = "zyrplayer/proc/" + run.filename().string() + "/";
    const fs::path archive = home().dir / "report.zip";

    auto made = proc_dir::create_report(archive);
    ASSERT_TRUE(made.ok()) << made.error().full();
    const auto names = zyr_test::names_of(zyr_test::read_zip(archive));
    EXPECT_TRUE(contains(names, run_name)) << testing::PrintToString(names);
    EXPECT_TRUE(contains(names, run_name + "sysinfo.txt"));
    EXPECT_TRUE(contains(names, run_name + "run.lock"));
    EXPECT_TRUE(contains(names, "zyrplayer/proc_failed/2025-03-04_08_00_01/"));
    EXPECT_TRUE(contains(names, "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log"));
    EXPECT_TRUE(failed_entries().empty());
    EXPECT_TRUE(fs::exists(run / "run.lock"));
}

// A folder of the user's under "proc" or "proc_failed", and a link named like
// a run, are no runs: never archived, deleted or trashed, and named in a warning.
TEST(Report, WhatIsNotARunIsNeitherArchivedNorDeletedNorTrashed) {
    // Installed before the home is set up; take() below then drops what came before, so only the
    // report's own warnings are counted.
    auto& log = zyr_test::CapturedLog::install();
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    const fs::path elsewhere = home().dir / "elsewhere";
    zyr_test::write_file(elsewhere / "mine.txt", "mine");
    const fs::path photos = proc_dir::proc_path() / "photos";
    zyr_test::write_file(photos / "p1.jpg", "photo");
    const fs::path notes = proc_dir::failed_path() / "notes";
    zyr_test::write_file(notes / "n.txt", "note");
    const fs::path link = proc_dir::failed_path() / "2025-03-04_10_00_00";
    // A link named like a run, pointing at a folder outside the data folder, so following it would
    // archive "mine.txt".
    fs::create_directory_symlink(elsewhere, link);
    const fs::path archive = home().dir / "others.zip";
    log.take();

    auto made = proc_dir::create_report(archive);
    ASSERT_TRUE(made.ok()) << made.error().full();
    for (const std::string& name : zyr_test::names_of(zyr_test::read_zip(archive))) {
        EXPECT_EQ(name.find("photos"), std::string::npos) << name;
        EXPECT_EQ(name.find("notes"), std::string::npos) << name;
        EXPECT_EQ(name.find("2025-03-04_10_00_00"), std::string::npos) << name;
        EXPECT_EQ(name.find("mine.txt"), std::string::npos) << name;
    }
    const auto warnings = log.take_messages(platform::log::Level::Warn);
    // Each warning names the skipped path in single quotes, which is what the check looks for.
    for (const fs::path& left : {photos, notes, link}) {
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                                [&](const std::string& w) { return w.find("'" + left.string() + "'") != w.npos; }))
            << left << testing::PrintToString(warnings);
    }
    // Only the real failed run goes to the trash: the link and "notes" stay, sorted as listed, and
    // every file of the user's keeps its content.
    ASSERT_TRUE(proc_dir::move_failed_runs_to_trash().ok());

    EXPECT_EQ(failed_entries(), (std::vector<std::string>{"2025-03-04_10_00_00", "notes"}));
    EXPECT_EQ(zyr_test::read_file(photos / "p1.jpg"), "photo");
    EXPECT_EQ(zyr_test::read_file(notes / "n.txt"), "note");
    EXPECT_EQ(zyr_test::read_file(elsewhere / "mine.txt"), "mine");
    // The home is shared, so what this test added is removed; remove() on the link removes only
    // the link.
    fs::remove_all(photos);
    fs::remove_all(notes);
    fs::remove(link);
}

// "proc_failed" made a link, after the start, to a folder of the user's whose
// folders are named like runs: a report, an export, the trash and the pruning
// each fail naming the link, and nothing there is archived, moved or deleted.
TEST(Report, AProcFailedThatIsALinkIsRefusedByEveryPath) {
    if (zyr_test::reran_unprivileged()) return;
    (void)home();
    clear_failed_runs();
    (void)proc_dir::run_dir();
    const fs::path photos = home().dir / "photos";
    // 25 folders whose names come from zyr_test::run_name, so each looks like a run to anything
    // that follows the link.
    for (int i = 0; i < 25; ++i)
        zyr_test::write_file(photos / zyr_test::run_name(1600000000 + i * 86400) / "p1.jpg",
                             "photo " + std::to_string(i));
    const std::vector<std::string> before = zyr_test::tree_of(photos);
    const fs::path link = proc_dir::failed_path();
    // fs::remove on a directory only works when it is empty, which clear_failed_runs just made it.
    fs::remove(link);
    fs::create_directory_symlink(photos, link);
    const fs::path archive = home().dir / "linked.zip";

    // The four operations, each run against the same link; SCOPED_TRACE names which one failed.
    const std::pair<const char*, std::function<platform::Status()>> paths[] = {
        {"report", [&] { return proc_dir::create_report(archive); }},
        {"export", [&] { return proc_dir::export_bug_report(archive); }},
        {"trash", [] { return proc_dir::move_failed_runs_to_trash(); }},
        {"pruning", [&] { return proc_dir::cleanup_failed_runs(link); }},
    };
    for (const auto& [name, run] : paths) {
        SCOPED_TRACE(name);
        const platform::Status status = run();
        ASSERT_FALSE(status.ok());
        // The error must name the link and say it is a symbolic link; the tree of photos must be
        // unchanged and no archive may exist after any of them.
        EXPECT_NE(status.error().full().find("'" + link.string() + "': it is a symbolic link, which is never followed"),
                  std::string::npos)
            << status.error().full();
        EXPECT_EQ(zyr_test::tree_of(photos), before);
        EXPECT_FALSE(fs::exists(archive));
    }
    // The real "proc_failed" is put back for the tests after this one.
    fs::remove(link);
    fs::create_directory(link);
}

// The run directory made a link to a folder of the user's during the run, the
// real one moved aside: what a report writes (the hook's system information,
// a command's capture) goes into the run's own directory, and the user's files
// of the same names keep their content.
TEST(Report, ARunDirectoryMadeALinkMeanwhileLeadsNothingIntoTheUsersFolder) {
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    const fs::path run = proc_dir::run_dir();
    const fs::path moved = home().dir / "moved-run";
    const fs::path mine = home().dir / "mine";
    // The user's folder holds files named as the report and the command will write: the system
    // information and the two captures of "sh".
    const std::pair<const char*, const char*> files[] = {
        {"sysinfo.txt", "the user's notes\n"}, {"sh_stdout.txt", "the user's out\n"}, {"sh_stderr.txt", ""}};
    for (const auto& [name, text] : files) zyr_test::write_file(mine / name, text);
    const std::vector<std::string> before = zyr_test::tree_of(mine);
    // The real run directory is moved aside and a link to the user's folder takes its name, so a
    // write by path would land in "mine".
    fs::rename(run, moved);
    fs::create_directory_symlink(mine, run);

    const fs::path archive = home().dir / "linked-run.zip";
    const platform::Status reported = proc_dir::create_report(archive);
    // execute_command writes the command line and its output into the run directory as
    // "sh_stdout.txt" and "sh_stderr.txt".
    zyr_investigator::misc::execute_command({"sh", {"-c", "echo out; echo err >&2"}});

    EXPECT_TRUE(reported.ok()) << reported.error().full();
    EXPECT_EQ(zyr_test::tree_of(mine), before);
    for (const auto& [name, text] : files) EXPECT_EQ(zyr_test::read_file(mine / name), text) << name;
    // The writes must have gone into the moved directory, the run's own: the system information
    // holds "=> system:" and the stdout capture starts with the quoted command line.
    EXPECT_NE(zyr_test::read_file(moved / "sysinfo.txt").find("=> system:"), std::string::npos);
    EXPECT_EQ(zyr_test::read_file(moved / "sh_stdout.txt"), "\"sh\" \"-c\" \"echo out; echo err >&2\"\nout\n");
    // The captures are removed and the link undone, so the run directory is back where the later
    // tests expect it.
    fs::remove(moved / "sh_stdout.txt");
    fs::remove(moved / "sh_stderr.txt");
    fs::remove(run);
    fs::rename(moved, run);
}

// "proc_failed" made a link to a folder of the user's, whose folders are named
// as the failed runs, and put back, over and over while runs are pruned or
// exported: whenever the swap falls, nothing of the user's is removed.
TEST(Report, ALinkSwappedInPlaceOfProcFailedLeadsNoRemovalThrough) {
    (void)home();
    (void)proc_dir::run_dir();
    const fs::path failed = proc_dir::failed_path();
    const fs::path aside = home().dir / "proc_failed.aside";
    const fs::path photos = home().dir / "swapped-photos";
    std::vector<std::string> names;
    // Run names that match the failed runs made below, so a removal that followed the link would
    // reach the photos.
    for (int i = 0; i < 25; ++i) names.push_back(zyr_test::run_name(1600000000 + i * 86400));
    // Four photos in each folder, whose content is the folder name, so any lost or changed file
    // shows in the tree comparison.
    for (const std::string& name : names)
        for (int f = 0; f < 4; ++f) zyr_test::write_file(photos / name / ("p" + std::to_string(f) + ".jpg"), name);
    const std::vector<std::string> before = zyr_test::tree_of(photos);
    const fs::path archive = home().dir / "swapped.zip";

    // Both operations that remove failed runs; the export's printed line is captured so it does
    // not reach the test output.
    const std::pair<const char*, std::function<void()>> removals[] = {
        {"pruning", [&] { (void)proc_dir::cleanup_failed_runs(failed); }},
        {"export",
         [&] {
             testing::internal::CaptureStdout();
             (void)proc_dir::export_bug_report(archive);
             (void)testing::internal::GetCapturedStdout();
         }},
    };
    for (const auto& [what, remove] : removals) {
        SCOPED_TRACE(what);
        // Twenty rounds per operation, since the swap falls at a different moment in each.
        for (int round = 0; round < 20; ++round) {
            clear_failed_runs();
            for (const std::string& name : names)
                for (int f = 0; f < 4; ++f) zyr_test::write_file(failed / name / ("f" + std::to_string(f)), "run");
            std::atomic<bool> stop = false;
            // Each loop pass swaps the link in and the real folder back in full, so once the
            // thread has joined, "proc_failed" is again the real directory.
            std::thread swapper([&] {
                while (!stop) {
                    fs::rename(failed, aside);
                    fs::create_directory_symlink(photos, failed);
                    std::this_thread::yield();
                    fs::remove(failed);
                    fs::rename(aside, failed);
                }
            });
            // Runs while the swapper is going; its result is ignored, since only what happened to
            // the photos is checked.
            remove();
            stop = true;
            swapper.join();
            // Checked after every round, so the failing round is named.
            ASSERT_EQ(zyr_test::tree_of(photos), before) << "round " << round;
        }
    }
    // The last round's runs are removed; the swapper has already put the real folder back.
    clear_failed_runs();
}

TEST(Export, WithoutFailedRunsPrintsSoAndWritesNothing) {
    (void)home();
    clear_failed_runs();
    const fs::path archive = home().dir / "export.zip";
    testing::internal::CaptureStdout();
    auto exported = proc_dir::export_bug_report(archive);
    // With nothing to export the call still succeeds, prints this line and never creates the
    // archive.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No bug reports are available, nothing exported\n");
    ASSERT_TRUE(exported.ok()) << exported.error().full();
    EXPECT_FALSE(fs::exists(archive));
}

TEST(Export, ArchivesAndRemovesTheFailedRuns) {
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    make_failed_run("2025-03-04_09_00_01");
    const fs::path archive = home().dir / "export.zip";
    testing::internal::CaptureStdout();
    auto exported = proc_dir::export_bug_report(archive);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The bug report saved to '" + archive.string() + "'\n");
    ASSERT_TRUE(exported.ok()) << exported.error().full();
    auto names = zyr_test::names_of(zyr_test::read_zip(archive));
    std::sort(names.begin(), names.end());
    // Each run gives three entries: its directory and its two files, so two runs give six.
    EXPECT_EQ(names, (std::vector<std::string>{"zyrplayer/proc_failed/2025-03-04_08_00_01/",
                                               "zyrplayer/proc_failed/2025-03-04_08_00_01/exit_report.txt",
                                               "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log",
                                               "zyrplayer/proc_failed/2025-03-04_09_00_01/",
                                               "zyrplayer/proc_failed/2025-03-04_09_00_01/exit_report.txt",
                                               "zyrplayer/proc_failed/2025-03-04_09_00_01/zyr_player.log"}));
    // Both runs were archived whole, so both are removed.
    EXPECT_TRUE(failed_entries().empty());
}

TEST(Export, RefusesADestinationAmongTheRunsItCollects) {
    (void)home();
    clear_failed_runs();
    const fs::path run = make_failed_run("2025-03-04_08_00_01");
    // A link that points into them, even at nothing yet, would write there too.
    const fs::path dangling = home().dir / "dangling.zip";
    fs::remove(dangling);
    fs::create_symlink(run / "report.zip", dangling);
    // Destinations inside the failed run, inside "proc_failed", inside the current run, inside
    // "proc", and the dangling link.
    const fs::path destinations[] = {run / "report.zip", proc_dir::failed_path() / "report.zip",
                                     proc_dir::run_dir() / "report.zip", proc_dir::proc_path() / "report.zip",
                                     dangling};
    for (const fs::path& destination : destinations) {
        SCOPED_TRACE(destination);
        // Neither call may print anything for a refused destination.
        testing::internal::CaptureStdout();
        auto exported = proc_dir::export_bug_report(destination);
        auto reported = proc_dir::create_report(destination);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_FALSE(exported.ok());
        ASSERT_FALSE(reported.ok());
        EXPECT_EQ(exported.error().message(), "Cannot create archive '" + destination.string() + "'");
        // A report and an export refuse it with the same message.
        EXPECT_EQ(reported.error().message(), exported.error().message());
        // fs::exists follows the dangling link, so this also checks that nothing was created at
        // its target.
        EXPECT_FALSE(fs::exists(destination));
    }
    // The failed run keeps its files and is not removed, since nothing was exported.
    EXPECT_EQ(zyr_test::entries_of(run), (std::vector<std::string>{"exit_report.txt", "zyr_player.log"}));
    EXPECT_EQ(failed_entries(), std::vector<std::string>{"2025-03-04_08_00_01"});
}

// A report holds logs: an archive written over a private file stays private,
// as a render over a file keeps its bits.
TEST(Export, ReplacesAFileWithTheArchiveKeepingItsPermissionBits) {
    (void)home();
    // Octal modes: owner only, group read, others read.
    for (const mode_t mode : {0600, 0640, 0604}) {
        SCOPED_TRACE(mode);
        clear_failed_runs();
        make_failed_run("2025-03-04_08_00_01");
        const fs::path archive = home().dir / "private.zip";
        zyr_test::write_file(archive, "an older archive");
        // The older file gets the mode first; the export replaces it and must give the archive the
        // same bits.
        ASSERT_EQ(::chmod(archive.c_str(), mode), 0);
        testing::internal::CaptureStdout();
        auto exported = proc_dir::export_bug_report(archive);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(exported.ok()) << exported.error().full();
        struct stat st {};
        ASSERT_EQ(::stat(archive.c_str(), &st), 0);
        // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
        // type bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_FALSE(zyr_test::read_zip(archive).empty());
    }
}

// The hidden name beside a destination is longer than the destination's own;
// a name the folder takes must still be written.
TEST(Export, WritesADestinationWhoseNameIsNearTheLongestAFolderTakes) {
    (void)home();
    // Full name lengths; with 255 the name is 251 "r"s plus ".zip", so any longer hidden name
    // beside it must still be handled.
    for (const size_t length : {240, 250, 255}) {
        SCOPED_TRACE(length);
        clear_failed_runs();
        make_failed_run("2025-03-04_08_00_01");
        const fs::path folder = home().dir / "long";
        fs::create_directories(folder);
        const std::string name = std::string(length - 4, 'r') + ".zip";
        testing::internal::CaptureStdout();
        auto exported = proc_dir::export_bug_report(folder / name);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(exported.ok()) << exported.error().full();
        // Only the archive remains in the folder: no hidden file is left behind.
        EXPECT_EQ(zyr_test::entries_of(folder), std::vector<std::string>{name});
        EXPECT_TRUE(failed_entries().empty());
        fs::remove_all(folder);
    }
}

// A name no folder takes is refused as the archive is created, before the runs are read.
TEST(Export, RefusesANameLongerThanAFolderTakesBeforeAnyWork) {
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    const fs::path folder = home().dir / "long";
    fs::create_directories(folder);
    // 252 "r"s plus ".zip" is 256 characters, one past the 255 written above.
    const fs::path archive = folder / (std::string(252, 'r') + ".zip");
    testing::internal::CaptureStdout();
    auto exported = proc_dir::export_bug_report(archive);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(exported.ok());
    EXPECT_EQ(exported.error().full(),
              "Cannot create archive '" + archive.string() + "'\n\nCaused by:\n    File name too long (os error 36)");
    // The folder stays empty and the run is kept, so the refusal came before any run was read or
    // removed.
    EXPECT_TRUE(zyr_test::entries_of(folder).empty());
    EXPECT_EQ(failed_entries(), std::vector<std::string>{"2025-03-04_08_00_01"});
    fs::remove_all(folder);
}

TEST(Export, KeepsAFailedRunThatTheArchiveDoesNotHoldWhole) {
    auto& log = zyr_test::CapturedLog::install();
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    zyr_test::write_file(home().dir / "elsewhere" / "zyr_player.log", "x");
    // A link named like a run, pointing outside, with a log of its own.
    fs::create_directory_symlink(home().dir / "elsewhere", proc_dir::failed_path() / "2025-03-04_09_00_01");
    log.take();
    testing::internal::CaptureStdout();
    auto exported = proc_dir::export_bug_report(home().dir / "export.zip");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(exported.ok()) << exported.error().full();
    // The real run is archived and removed; the link, not a run held whole, stays, its target's
    // log stays, and one warning is logged.
    EXPECT_EQ(failed_entries(), std::vector<std::string>{"2025-03-04_09_00_01"});
    EXPECT_TRUE(fs::exists(home().dir / "elsewhere" / "zyr_player.log"));
    EXPECT_EQ(log.take_messages(platform::log::Level::Warn).size(), 1u);
    clear_failed_runs();
}

TEST(Export, WhatCannotBeReadIsLeftOutAndItsRunKept) {
    if (zyr_test::reran_unprivileged()) return;
    auto& log = zyr_test::CapturedLog::install();
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    const fs::path partly = make_failed_run("2025-03-04_09_00_01");
    const fs::path unreadable = make_failed_run("2025-03-04_10_00_01");
    zyr_test::write_file(partly / "secret.log", "x");
    // A file of the second run that cannot be read: the run's other files are archived, but the
    // run is kept.
    fs::permissions(partly / "secret.log", fs::perms::none);
    // The third run's directory cannot be read at all, so none of it appears in the archive and it
    // stays.
    fs::permissions(unreadable, fs::perms::none);
    // Read whole, but its folder "graphs" may not be changed: archived and kept.
    const fs::path undeletable = make_failed_run("2025-03-04_11_00_01");
    zyr_test::write_file(undeletable / "graphs" / "a.dot", "digraph {}");
    // Read and search but no write on "graphs": its files can be read, but nothing in it can be
    // removed.
    fs::permissions(undeletable / "graphs", fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path archive = home().dir / "export.zip";
    log.take();

    testing::internal::CaptureStdout();
    auto exported = proc_dir::export_bug_report(archive);
    const std::string out = testing::internal::GetCapturedStdout();
    // Permissions are restored before the assertions, so a failed assertion still leaves folders
    // that later cleanup can remove.
    fs::permissions(unreadable, fs::perms::owner_all);
    fs::permissions(undeletable / "graphs", fs::perms::owner_all);
    ASSERT_TRUE(exported.ok()) << exported.error().full();
    EXPECT_EQ(out, "The bug report saved to '" + archive.string() + "'\n");
    auto names = zyr_test::names_of(zyr_test::read_zip(archive));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(
        names,
        (std::vector<std::string>{
            "zyrplayer/proc_failed/2025-03-04_08_00_01/", "zyrplayer/proc_failed/2025-03-04_08_00_01/exit_report.txt",
            "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log", "zyrplayer/proc_failed/2025-03-04_09_00_01/",
            "zyrplayer/proc_failed/2025-03-04_09_00_01/exit_report.txt",
            "zyrplayer/proc_failed/2025-03-04_09_00_01/zyr_player.log", "zyrplayer/proc_failed/2025-03-04_11_00_01/",
            "zyrplayer/proc_failed/2025-03-04_11_00_01/exit_report.txt",
            "zyrplayer/proc_failed/2025-03-04_11_00_01/graphs/",
            "zyrplayer/proc_failed/2025-03-04_11_00_01/graphs/a.dot",
            "zyrplayer/proc_failed/2025-03-04_11_00_01/zyr_player.log"}));
    // Only the first run was both archived whole and removed; the three others stay.
    EXPECT_EQ(failed_entries(),
              (std::vector<std::string>{"2025-03-04_09_00_01", "2025-03-04_10_00_01", "2025-03-04_11_00_01"}));
    std::string warnings;
    for (const auto& w : log.take_messages(platform::log::Level::Warn)) warnings += w + "\n";
    // Each left-out path is named in a warning with the permission error.
    for (const fs::path& named : {partly / "secret.log", unreadable}) {
        EXPECT_NE(warnings.find("Left \"" + named.string() + "\" out of the archive: Permission denied (os error 13)"),
                  std::string::npos)
            << warnings;
    }
    // The run that could not be removed is named in a warning with the cause below it.
    EXPECT_NE(warnings.find("Cannot remove directory '" + undeletable.string() +
                            "'\n\nCaused by:\n    Permission denied (os error 13)"),
              std::string::npos)
        << warnings;
    clear_failed_runs();
}

// A start holding "proc" for good: reports and exports never wait for starts.
TEST(ProcLock, ExportAndReportDoNotWaitForTheLockOfStarts) {
    (void)home();
    (void)proc_dir::run_dir();  // a start of its own would wait for the lock
    fs::create_directories(proc_dir::proc_path());
    // The holder keeps the lock on "proc" for as long as it lives, that is, the rest of this test.
    zyr_test::LockHolder holder({proc_dir::proc_path()});
    // Both operations take the archive path and return a status, so one loop drives both.
    const std::pair<const char*, std::function<platform::Status(const fs::path&)>> operations[] = {
        {"export", proc_dir::export_bug_report},
        {"report", proc_dir::create_report},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        clear_failed_runs();
        make_failed_run("2025-03-04_08_00_01");
        const fs::path archive = home().dir / (std::string(name) + ".zip");
        testing::internal::CaptureStdout();
        auto result = operation(archive);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(result.ok()) << result.error().full();
        EXPECT_TRUE(contains(zyr_test::names_of(zyr_test::read_zip(archive)),
                             "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log"));
        // Each operation archived the failed run and removed it while the lock was held.
        EXPECT_TRUE(failed_entries().empty());
    }
}

TEST(ProcLock, ASecondExportLeavesOutWhatTheFirstIsArchiving) {
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    // Sparse: long enough to archive that the second export comes in the middle.
    const fs::path big = make_failed_run("2025-03-04_09_00_01") / "big.log";
    zyr_test::write_file(big, "");
    // 48 << 20 is 50,331,648 bytes; resizing an empty file makes it sparse, so it takes no disk
    // space but takes long to read.
    fs::resize_file(big, 48u << 20);
    const fs::path first_archive = home().dir / "first.zip";
    const fs::path second_archive = home().dir / "second.zip";

    testing::internal::CaptureStdout();
    platform::Status first;
    // The first export runs in its own thread, so this thread can start a second one while it
    // works.
    std::thread first_export([&] { first = proc_dir::export_bug_report(first_archive); });
    // wait_until polls until this process has the big file open, that is, until the first export
    // is reading it.
    const bool in_the_middle = zyr_test::wait_until([&] { return zyr_test::has_open(::getpid(), big); });
    // The second export finds no runs to take, since the first has them all.
    platform::Status second = proc_dir::export_bug_report(second_archive);
    first_export.join();
    const std::string out = testing::internal::GetCapturedStdout();

    ASSERT_TRUE(in_the_middle) << "the first export never read the big file";
    ASSERT_TRUE(first.ok()) << first.error().full();
    ASSERT_TRUE(second.ok()) << second.error().full();
    // The second export finishes first, so its line is printed before the first's.
    EXPECT_EQ(out, "No bug reports are available, nothing exported\nThe bug report saved to '" +
                       first_archive.string() + "'\n");
    // Seven entries: two run directories, two files in each, and "big.log".
    EXPECT_EQ(zyr_test::names_of(zyr_test::read_zip(first_archive)).size(), 7u);
    EXPECT_FALSE(fs::exists(second_archive));
    EXPECT_TRUE(failed_entries().empty());
}

// A report's own current run and every failed run it archives stay where they
// are while it reads them: a start elsewhere neither sweeps nor prunes them.
TEST(ProcLock, RunsBeingArchivedAreNeitherSweptNorPruned) {
    (void)home();
    (void)proc_dir::run_dir();  // this process's own start sweeps and prunes first
    clear_failed_runs();
    // The oldest failed run is due for pruning once there are more than twenty.
    const fs::path big = make_failed_run("2025-01-01_00_00_00") / "big.log";
    zyr_test::write_file(big, "");
    fs::resize_file(big, 48u << 20);
    // Names with two-digit seconds from 01 to 20, each sorting after the oldest run.
    for (int i = 1; i <= 20; ++i)
        make_failed_run("2025-03-04_08_00_" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    // A dead run under "proc", for the sweep.
    const fs::path dead = proc_dir::proc_path() / "2025-01-01_00_00_00";
    zyr_test::write_file(dead / "zyr_player.log", "dead\n");
    zyr_test::write_file(dead / "run.lock", "");
    const fs::path archive = home().dir / "report.zip";

    platform::Status made;
    std::thread report([&] { made = proc_dir::create_report(archive); });
    const bool in_the_middle = zyr_test::wait_until([&] { return zyr_test::has_open(::getpid(), big); });
    // A sweep and a pruning as a start would do them, run while the report is reading the big
    // file.
    proc_dir::move_failed_runs(proc_dir::proc_path(), proc_dir::failed_path());
    auto cleaned = proc_dir::cleanup_failed_runs(proc_dir::failed_path());
    // Recorded before the join, while the report is still holding the runs.
    const bool dead_stayed = fs::exists(dead / "zyr_player.log");
    const bool oldest_stayed = fs::exists(big);
    report.join();

    ASSERT_TRUE(in_the_middle) << "the report never read the big file";
    ASSERT_TRUE(made.ok()) << made.error().full();
    ASSERT_TRUE(cleaned.ok()) << cleaned.error().full();
    EXPECT_TRUE(dead_stayed);
    EXPECT_TRUE(oldest_stayed);
    const auto entries = zyr_test::read_zip(archive);
    const auto names = zyr_test::names_of(entries);
    // The dead run was archived from "proc", so the sweep did not move it while the report held
    // it.
    EXPECT_TRUE(contains(names, "zyrplayer/proc/2025-01-01_00_00_00/zyr_player.log"));
    for (const auto& e : entries) {
        if (e.name == "zyrplayer/proc_failed/2025-01-01_00_00_00/big.log") {
            // The big file was archived at its full size, so the pruning did not remove it
            // meanwhile.
            EXPECT_EQ(e.content.size(), 48u << 20);
        }
    }
    EXPECT_TRUE(contains(names, "zyrplayer/proc_failed/2025-01-01_00_00_00/big.log"));
    // Once the report is done, every failed run it archived is removed.
    EXPECT_TRUE(failed_entries().empty());
    // The dead run is still under "proc" after the report, so it is removed here.
    fs::remove_all(dead);
}

TEST(Trash, MovesEveryFailedRunToTheTrash) {
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    make_failed_run("2025-03-04_09_00_01");
    auto moved = proc_dir::move_failed_runs_to_trash();
    ASSERT_TRUE(moved.ok()) << moved.error().full();
    EXPECT_TRUE(failed_entries().empty());
    // The trash follows XDG_DATA_HOME, set by the shared home.
    const fs::path trash = home().dir / "data" / "Trash" / "files";
    EXPECT_TRUE(fs::exists(trash / "2025-03-04_08_00_01" / "zyr_player.log")) << trash;
    EXPECT_TRUE(fs::exists(trash / "2025-03-04_09_00_01" / "zyr_player.log"));
}

TEST(Trash, ARunThatCannotBeMovedStaysAndTheOthersGo) {
    if (zyr_test::reran_unprivileged()) return;
    auto& log = zyr_test::CapturedLog::install();
    (void)home();
    clear_failed_runs();
    make_failed_run("2025-03-04_08_00_01");
    const fs::path stuck = make_failed_run("2025-03-04_09_00_01");
    // A directory moves to another folder only when the user may change it.
    fs::permissions(stuck, fs::perms::owner_read | fs::perms::owner_exec);
    log.take();
    auto moved = proc_dir::move_failed_runs_to_trash();
    // Restored before the assertions, so cleanup can remove the run even if one of them fails.
    fs::permissions(stuck, fs::perms::owner_all);
    ASSERT_FALSE(moved.ok());
    // The whole call fails with this message when any run stays, but the others are still moved.
    EXPECT_EQ(moved.error().message(), "Cannot move failed executions to trash");
    EXPECT_EQ(failed_entries(), std::vector<std::string>{"2025-03-04_09_00_01"});
    const fs::path trash = home().dir / "data" / "Trash" / "files";
    EXPECT_TRUE(fs::exists(trash / "2025-03-04_08_00_01" / "zyr_player.log"));
    const auto warnings = log.take_messages(platform::log::Level::Warn);
    // Exactly one warning, for the run that stayed, naming its path and then the cause.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("Cannot move '" + stuck.string() + "' to the trash: ")) << warnings[0];
    clear_failed_runs();
}

}  // namespace
