// Directories changed through descriptors: a link met on the way is removed
// itself, and what it leads to stays as it was.
#include "platform/posix_file/directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
namespace posix_file = platform::posix_file;

namespace {

// The run tree holds links to an outside folder at two depths, to a folder and to a file; removing
// run through the parent's descriptor must leave every outside entry untouched.
TEST(RemoveTree, RemovesLinksThemselvesNeverWhatTheyLeadTo) {
    zyr_test::TempDir dir;
    const fs::path outside = dir / "outside";
    zyr_test::write_file(outside / "kept" / "mine.txt", "mine");
    // Snapshot taken before removal; any deletion through a link would show as a difference at the
    // end.
    const std::vector<std::string> before = zyr_test::tree_of(outside);
    const fs::path run = dir / "parent" / "run";
    zyr_test::write_file(run / "graphs" / "a.dot", "digraph {}");
    zyr_test::write_file(run / "zyr_player.log", "log");
    fs::create_directory_symlink(outside, run / "linked_folder");
    fs::create_symlink(outside / "kept" / "mine.txt", run / "graphs" / "linked_file");
    fs::create_directory_symlink(outside / "kept", run / "graphs" / "linked_folder");

    posix_file::Fd parent = posix_file::open_directory(dir / "parent");
    ASSERT_GE(parent.get(), 0);
    ASSERT_TRUE(posix_file::remove_tree(parent.get(), "run").ok());
    // symlink_status, so a dangling link left at run would still count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(run)));
    EXPECT_EQ(zyr_test::tree_of(outside), before);
    // Nothing at the name is nothing to do.
    EXPECT_TRUE(posix_file::remove_tree(parent.get(), "run").ok());
}

TEST(OpenDirectory, RefusesALinkInTheDirectorysPlace) {
    zyr_test::TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_GE(posix_file::open_directory(dir / "real").get(), 0);
    // A link gets ENOTDIR, the same as a file would; is_symlink_at is what separates the two
    // cases.
    EXPECT_LT(posix_file::open_directory(dir / "link").get(), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_TRUE(posix_file::is_symlink_at(dir / "link"));
    EXPECT_FALSE(posix_file::is_symlink_at(dir / "real"));
}

// A folder held, then its name given to a link to a folder of the user's with
// entries of the same names: what goes by the held folder (a path through its
// descriptor, a removal of a directory claimed in it) stays inside it.
TEST(HeldDirectory, ALinkPutInItsPlaceLeadsNothingElsewhere) {
    zyr_test::TempDir dir;
    const fs::path mine = dir / "mine";
    zyr_test::write_file(mine / "run" / "mine.txt", "mine");
    zyr_test::write_file(mine / "notes.txt", "notes");
    const std::vector<std::string> before = zyr_test::tree_of(mine);
    const fs::path folder = dir / "folder";
    zyr_test::write_file(folder / "run" / "graph.dot", "digraph {}");
    // Both descriptors are taken before the swap below, so they keep pointing at the original
    // folder and its run.
    posix_file::Fd held = posix_file::open_directory(folder);
    ASSERT_GE(held.get(), 0);
    posix_file::Fd run = posix_file::open_directory("run", held.get());
    ASSERT_GE(run.get(), 0);
    // The folder moves away and its name becomes a link to mine, whose entries have the same
    // names; each call below must still land in moved.
    fs::rename(folder, dir / "moved");
    fs::create_directory_symlink(mine, folder);

    zyr_test::write_file(posix_file::path_through(held.get()) / "notes.txt", "written");
    posix_file::Fd appended = posix_file::open_at(held.get(), "added.txt", O_WRONLY | O_CREAT | O_APPEND, 0666);
    EXPECT_GE(appended.get(), 0);
    // Run is claimed in held and removed through it, so moved/run goes while mine/run stays.
    EXPECT_TRUE(posix_file::remove_held_tree(held.get(), "run", run.get()).ok());

    EXPECT_EQ(zyr_test::tree_of(mine), before);
    EXPECT_EQ(zyr_test::read_file(mine / "notes.txt"), "notes");
    EXPECT_EQ(zyr_test::read_file(dir / "moved" / "notes.txt"), "written");
    EXPECT_TRUE(fs::exists(dir / "moved" / "added.txt"));
    EXPECT_FALSE(fs::exists(dir / "moved" / "run"));
}

TEST(HeldDirectory, RemovesOnlyTheDirectoryItHolds) {
    struct Case {
        const char* name;
        // Changes what stands at run between the claim and the removal.
        void (*replace)(const fs::path& run, const fs::path& mine);
        // Whether the claimed directory is expected to be removed.
        bool removed;
    };
    const Case cases[] = {
        {"still there", [](const fs::path&, const fs::path&) {}, true},
        {"gone", [](const fs::path& run, const fs::path&) { fs::remove_all(run); }, false},
        {"a link in its place",
         [](const fs::path& run, const fs::path& mine) {
             fs::remove_all(run);
             fs::create_directory_symlink(mine, run);
         },
         false},
        {"another directory in its place",
         [](const fs::path& run, const fs::path&) {
             // The rename keeps the claimed directory under a new name; write_file then creates a
             // new directory at run, with a different inode, so the identity check refuses it.
             fs::rename(run, run.parent_path() / "elsewhere");
             zyr_test::write_file(run / "new.txt", "new");
         },
         false},
    };
    // A fresh TempDir per case keeps one case's leftovers from affecting the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zyr_test::TempDir dir;
        const fs::path mine = dir / "mine";
        zyr_test::write_file(mine / "mine.txt", "mine");
        const fs::path run = dir / "folder" / "run";
        zyr_test::write_file(run / "a" / "graph.dot", "digraph {}");
        posix_file::Fd folder = posix_file::open_directory(dir / "folder");
        posix_file::Fd claimed = posix_file::open_directory(run);
        ASSERT_GE(claimed.get(), 0);
        c.replace(run, mine);
        // Snapshot after the swap, compared after a refusal to show that nothing under folder was
        // touched.
        const std::vector<std::string> there = zyr_test::tree_of(dir / "folder");
        const platform::Status status = posix_file::remove_held_tree(folder.get(), "run", claimed.get());
        // Checked in every case: no removal may reach mine through a link.
        EXPECT_EQ(zyr_test::read_file(mine / "mine.txt"), "mine");
        if (c.removed) {
            EXPECT_TRUE(status.ok());
            EXPECT_FALSE(fs::exists(fs::symlink_status(run)));
        } else {
            // Nothing at the name is no error; anything else there stays and is one.
            EXPECT_EQ(status.ok(), !fs::exists(fs::symlink_status(run)));
            EXPECT_EQ(zyr_test::tree_of(dir / "folder"), there);
        }
    }
}

}  // namespace
