// Directories changed through descriptors: a link met on the way is removed
// itself, and what it leads to stays as it was.
#include "platform/posix_file/directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
namespace posix_file = platform::posix_file;

namespace {

TEST(RemoveTree, RemovesLinksThemselvesNeverWhatTheyLeadTo) {
    zyr_test::TempDir dir;
    const fs::path outside = dir / "outside";
    zyr_test::write_file(outside / "kept" / "mine.txt", "mine");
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
    EXPECT_LT(posix_file::open_directory(dir / "link").get(), 0);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_TRUE(posix_file::is_symlink_at(dir / "link"));
    EXPECT_FALSE(posix_file::is_symlink_at(dir / "real"));
}

}  // namespace
