// Report archives written from real directory trees and read back field by field.
#include "zyr-investigator/src/report_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "zyr-investigator/tests/zip_entries.h"

namespace fs = std::filesystem;
using zyr_investigator::report_archive::archive_dirs;
using zyr_investigator::report_archive::dos_time;

namespace {

// One current run and one failed run under zyrplayer, plus an outside folder that no run contains.
// Tests use the outside folder to check that nothing beyond the listed runs enters the archive.
struct Tree {
    zyr_test::TempDir root;
    fs::path base = root / "zyrplayer";
    fs::path run = base / "proc" / "2025-03-05_10_43_42";
    fs::path failed = base / "proc_failed" / "2025-03-04_08_00_01";
    // Where the archive's file records a hidden name it has.
    fs::path records = root / "records";

    Tree() {
        fs::create_directories(records);
        zyr_test::write_file(run / "sysinfo.txt", "=> system:\n");
        zyr_test::write_file(run / "graphs" / "pipeline.dot", "digraph {}");
        // An empty folder must still appear, as its own entry.
        fs::create_directories(run / "empty");
        // A large log whose trailing "end" shows that the stored content is complete.
        zyr_test::write_file(failed / "zyr_player.log", std::string(200000, 'x') + "end");
        zyr_test::write_file(root / "outside" / "secret.txt", "not part of any run");
    }
};

// Returns names.size() for an absent name, so a missing name sorts last in EXPECT_LT.
size_t index_of(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

TEST(ReportArchive, HoldsEveryDirectoryBeforeItsContentsWithOneTimeAndUnixModes) {
    Tree tree;
    const fs::path archive = tree.root / "report.zip";
    // before and after bracket the call. With the two-second DOS resolution, the single stamp is
    // expected to match the DOS time of one bound.
    const std::time_t before = std::time(nullptr);
    // Returns one flag per listed directory, in order, true when that directory went in whole.
    auto complete = archive_dirs({tree.run, tree.failed}, archive, tree.records);
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(complete.ok()) << complete.error().full();
    EXPECT_EQ(*complete, (std::vector<bool>{true, true}));

    const auto entries = zyr_test::read_zip(archive);
    auto names = zyr_test::names_of(entries);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // Names start at zyrplayer, the folder above proc and proc_failed, and folder names end with
    // '/'.
    EXPECT_EQ(sorted, (std::vector<std::string>{
                          "zyrplayer/proc/2025-03-05_10_43_42/",
                          "zyrplayer/proc/2025-03-05_10_43_42/empty/",
                          "zyrplayer/proc/2025-03-05_10_43_42/graphs/",
                          "zyrplayer/proc/2025-03-05_10_43_42/graphs/pipeline.dot",
                          "zyrplayer/proc/2025-03-05_10_43_42/sysinfo.txt",
                          "zyrplayer/proc_failed/2025-03-04_08_00_01/",
                          "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log",
                      }));
    // Walk order: each listed directory in turn, every directory before what it holds.
    EXPECT_EQ(names.front(), "zyrplayer/proc/2025-03-05_10_43_42/");
    EXPECT_LT(index_of(names, "zyrplayer/proc/2025-03-05_10_43_42/graphs/"),
              index_of(names, "zyrplayer/proc/2025-03-05_10_43_42/graphs/pipeline.dot"));
    EXPECT_LT(index_of(names, "zyrplayer/proc/2025-03-05_10_43_42/sysinfo.txt"),
              index_of(names, "zyrplayer/proc_failed/2025-03-04_08_00_01/"));

    const auto first = dos_time(before);
    const auto last = dos_time(after);
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        const bool dir = e.name.back() == '/';
        // Folders are stored (method 0) and files use method 12, bzip2 in the ZIP format.
        EXPECT_EQ(e.method, dir ? 0 : 12);
        // Modes are fixed: 040755 for a folder and 0100644 for a file. made_by 3 marks Unix
        // attributes.
        EXPECT_EQ(e.unix_mode, dir ? 040755u : 0100644u);
        EXPECT_EQ(e.made_by_system, 3);
        // Every entry carries the first entry's date and time, so one stamp is used for the whole
        // archive.
        EXPECT_EQ(e.dos_date, entries.front().dos_date);
        EXPECT_EQ(e.dos_time, entries.front().dos_time);
    }
    EXPECT_TRUE((entries.front().dos_date == first.date && entries.front().dos_time == first.time) ||
                (entries.front().dos_date == last.date && entries.front().dos_time == last.time));
    for (const auto& e : entries) {
        if (e.name.ends_with("zyr_player.log")) {
            EXPECT_EQ(e.content, zyr_test::read_file(tree.failed / "zyr_player.log"));
        }
        if (e.name.ends_with("sysinfo.txt")) {
            EXPECT_EQ(e.content, "=> system:\n");
        }
    }
}

TEST(ReportArchive, NeverFollowsSymbolicLinks) {
    Tree tree;
    // Three links: one to a file and one to a folder, both inside a listed run, and one listed run
    // that is itself a link.
    fs::create_symlink(tree.root / "outside" / "secret.txt", tree.run / "secret_link.txt");
    fs::create_symlink(tree.root / "outside", tree.run / "outside_link");
    const fs::path linked_run = tree.base / "proc_failed" / "2025-03-04_09_00_00";
    fs::create_symlink(tree.root / "outside", linked_run);
    const fs::path archive = tree.root / "report.zip";

    auto complete = archive_dirs({tree.run, linked_run}, archive, tree.records);
    ASSERT_TRUE(complete.ok()) << complete.error().full();
    // The listed link was not archived, so it must not count as archived whole.
    EXPECT_EQ(*complete, (std::vector<bool>{true, false}));
    for (const auto& name : zyr_test::names_of(zyr_test::read_zip(archive))) {
        EXPECT_EQ(name.find("secret"), std::string::npos) << name;
        EXPECT_EQ(name.find("outside"), std::string::npos) << name;
        // "09_00_00" comes only from the linked run's name.
        EXPECT_EQ(name.find("09_00_00"), std::string::npos) << name;
    }
}

TEST(ReportArchive, WhatCannotBeReadIsLeftOutAndNamedAndItsRunIsIncomplete) {
    // The body runs only when reran_unprivileged returns false, because perms::none must actually
    // block reading for these cases to hold.
    if (zyr_test::reran_unprivileged()) return;
    auto& log = zyr_test::CapturedLog::install();
    struct Case {
        const char* name;
        std::string below_run;  // empty: the run itself
        bool directory;
    };
    const Case cases[] = {
        {"file", "secret.log", false},
        {"directory", "locked", true},
        {"the run itself", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        // The third case locks the failed run's own folder, so its log is lost with it.
        const fs::path path = c.below_run.empty() ? tree.failed : tree.failed / c.below_run;
        // In the folder case a file goes inside, so the locked folder is not empty.
        if (!c.below_run.empty()) zyr_test::write_file(c.directory ? path / "inner.txt" : path, "x");
        // No read or search rights, so neither the file's content nor the folder's listing can be
        // read.
        fs::permissions(path, fs::perms::none);
        log.take();

        auto complete = archive_dirs({tree.run, tree.failed}, tree.root / "report.zip", tree.records);
        // Restored before any assertion, so the TempDir can still delete the tree if one fails.
        fs::permissions(path, fs::perms::owner_all);
        ASSERT_TRUE(complete.ok()) << complete.error().full();
        // Only the run that holds the unreadable path is incomplete, and the archive is still
        // written.
        EXPECT_EQ(*complete, (std::vector<bool>{true, false}));
        EXPECT_EQ(log.take_messages(platform::log::Level::Warn),
                  std::vector<std::string>{"Left \"" + path.string() +
                                           "\" out of the archive: Permission denied (os error 13)"});
        const auto names = zyr_test::names_of(zyr_test::read_zip(tree.root / "report.zip"));
        EXPECT_NE(std::find(names.begin(), names.end(), "zyrplayer/proc/2025-03-05_10_43_42/sysinfo.txt"), names.end());
        // The log is lost only when the run folder itself is locked; otherwise just the locked
        // part is left out.
        const bool keeps_log = !c.below_run.empty();
        EXPECT_EQ(std::find(names.begin(), names.end(), "zyrplayer/proc_failed/2025-03-04_08_00_01/zyr_player.log") !=
                      names.end(),
                  keeps_log);
        for (const auto& name : names) {
            EXPECT_EQ(name.find("secret"), std::string::npos) << name;
            EXPECT_EQ(name.find("locked"), std::string::npos) << name;
        }
    }
}

TEST(ReportArchive, TheDestinationIsReplacedOnlyByACompleteArchive) {
    if (zyr_test::reran_unprivileged()) return;
    Tree tree;
    const fs::path shelf = tree.root / "shelf";
    const fs::path previous = shelf / "report.zip";
    zyr_test::write_file(previous, "the previous report");

    // A folder the user may not write to: the old file must survive (it stays writable itself).
    fs::permissions(shelf, fs::perms::owner_read | fs::perms::owner_exec);
    auto refused = archive_dirs({tree.run, tree.failed}, previous, tree.records);
    fs::permissions(shelf, fs::perms::owner_all);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().full(),
              "Cannot create archive '" + previous.string() + "'\n\nCaused by:\n    Permission denied (os error 13)");
    EXPECT_EQ(zyr_test::read_file(previous), "the previous report");

    auto replaced = archive_dirs({tree.run, tree.failed}, previous, tree.records);
    ASSERT_TRUE(replaced.ok()) << replaced.error().full();
    // The seven entries listed in the first test.
    EXPECT_EQ(zyr_test::read_zip(previous).size(), 7u);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(shelf)) left.push_back(e.path().filename());
    // No temporary file is left beside the destination.
    EXPECT_EQ(left, std::vector<std::string>{"report.zip"});

    // A link that points nowhere yet is followed, as a shell's redirection would.
    const fs::path link = tree.root / "link.zip";
    // The link's target does not exist yet.
    fs::create_symlink(shelf / "new.zip", link);
    auto through_link = archive_dirs({tree.run}, link, tree.records);
    ASSERT_TRUE(through_link.ok()) << through_link.error().full();
    // The link stays a link, and the archive lands at its target with the five entries of the one
    // run.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(zyr_test::read_zip(shelf / "new.zip").size(), 5u);
}

TEST(ReportArchive, AFileTheUserMayNotWriteIsRefusedAndKeptAsItWas) {
    if (zyr_test::reran_unprivileged()) return;
    Tree tree;
    const fs::path kept = tree.root / "kept.zip";
    zyr_test::write_file(kept, "the user's own file");
    // Read-only, even for its owner.
    fs::permissions(kept, fs::perms::owner_read);

    auto refused = archive_dirs({tree.run}, kept, tree.records);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().full(),
              "Cannot create archive '" + kept.string() + "'\n\nCaused by:\n    Permission denied (os error 13)");
    EXPECT_EQ(zyr_test::read_file(kept), "the user's own file");
    // The file's permissions are unchanged, too.
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read);
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(tree.root.path())) beside.push_back(e.path().filename());
    std::sort(beside.begin(), beside.end());
    // Nothing new appears beside the refused file.
    EXPECT_EQ(beside, (std::vector<std::string>{"kept.zip", "outside", "records", "zyrplayer"}));
}

TEST(ReportArchive, Errors) {
    Tree tree;
    // An empty list fails before any file is made.
    auto empty = archive_dirs({}, tree.root / "report.zip", tree.records);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().full(), "Cannot archive empty list of directories");
    EXPECT_FALSE(fs::exists(tree.root / "report.zip"));

    const fs::path unreachable = tree.root / "missing" / "report.zip";
    auto uncreatable = archive_dirs({tree.run}, unreachable, tree.records);
    ASSERT_FALSE(uncreatable.ok());
    EXPECT_EQ(uncreatable.error().full(), "Cannot create archive '" + unreachable.string() +
                                              "'\n\nCaused by:\n    No such file or directory (os error 2)");

    // A folder as the destination is refused, and its contents are left as they were.
    auto onto_a_folder = archive_dirs({tree.run}, tree.failed, tree.records);
    ASSERT_FALSE(onto_a_folder.ok());
    EXPECT_EQ(onto_a_folder.error().full(),
              "Cannot create archive '" + tree.failed.string() + "'\n\nCaused by:\n    Is a directory (os error 21)");
    EXPECT_TRUE(fs::exists(tree.failed / "zyr_player.log"));
}

// timegm reads the fields as UTC, unlike mktime, so the cases do not depend on the local time
// zone.
std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

TEST(ReportArchive, DosTimeOfUtcTimes) {
    struct Case {
        std::time_t time;
        unsigned short dos_time;
        unsigned short dos_date;
    };
    // The DOS time packs hour<<11 | minute<<5 | second/2, and the date packs (year-1980)<<9 |
    // month<<5 | day. In the first case, 42 s gives 21 and the year gives 45. Times before the
    // 1980 epoch, and times past year field 127 (the largest that fits in seven bits), become
    // month 1, day 1, time 0.
    const Case cases[] = {
        {utc(2025, 3, 5, 9, 43, 42), (9 << 11) | (43 << 5) | 21, (45 << 9) | (3 << 5) | 5},
        {utc(1980, 1, 1, 0, 0, 0), 0, (1 << 5) | 1},
        {utc(1979, 12, 31, 23, 59, 59), 0, (1 << 5) | 1},
        {utc(2107, 12, 31, 23, 59, 59), (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
        {utc(2108, 1, 1, 0, 0, 0), 0, (1 << 5) | 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(dos_time(c.time).time, c.dos_time);
        EXPECT_EQ(dos_time(c.time).date, c.dos_date);
    }
}

}  // namespace
