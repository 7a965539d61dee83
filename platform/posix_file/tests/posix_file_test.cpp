// Files written beside their destination: the folder synced once the file has
// the destination's name, and the sweep of the records of hidden names, which
// must never remove anything but the program's own unfinished files.
#include "platform/posix_file/posix_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace fs = std::filesystem;
namespace posix_file = platform::posix_file;

namespace {

// Called at every fsync of this process, with the descriptor.
std::function<void(int)> g_on_fsync;

}  // namespace

// Every fsync of the code under test comes through here first.
extern "C" int fsync(int fd) {
    // Looked up once with RTLD_NEXT, the next fsync after this one in the symbol search order, so
    // the hook can watch each call while the real sync still runs.
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    // The hook runs before the real sync, so it sees the file system as it stands when the sync is
    // asked for.
    if (g_on_fsync) g_on_fsync(fd);
    return real(fd);
}

namespace {

// Sorted, so that a comparison with an expected list does not depend on the order the directory is
// read in.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A record folder that always yields `path` and never fails.
posix_file::RecordFolder folder_at(const fs::path& path) {
    return [path]() -> platform::Result<fs::path> { return path; };
}

TEST(PutInPlace, TheFolderIsSyncedOnceTheFileHasTheDestinationsName) {
    zyr_test::TempDir dir;
    const fs::path shelf = dir / "shelf";
    const fs::path records = dir / "records";
    fs::create_directories(shelf);
    fs::create_directories(records);
    const fs::path destination = shelf / "report.zip";
    zyr_test::write_file(destination, "old");
    // The hook gets only descriptors, so the shelf's device and inode number are what pick out a
    // sync of the shelf folder.
    struct stat shelf_st {};
    ASSERT_EQ(::stat(shelf.c_str(), &shelf_st), 0);

    fs::path named;
    // open_beside fills `named` with the path of the file it opened, which put_in_place takes back
    // to give that file the destination's name.
    auto fd = posix_file::open_beside(destination, named, folder_at(records));
    ASSERT_TRUE(fd.ok()) << fd.error().full();
    ASSERT_TRUE(posix_file::write_all(fd->get(), "new"));

    bool synced_with_new_name = false;
    // A sync of the shelf counts only if the destination already reads "new" at that moment; a
    // sync made before the file took the destination's name would still read "old". Once true, the
    // flag stays true.
    g_on_fsync = [&](int synced) {
        struct stat st {};
        if (::fstat(synced, &st) == 0 && st.st_dev == shelf_st.st_dev && st.st_ino == shelf_st.st_ino)
            synced_with_new_name = synced_with_new_name || zyr_test::read_file(destination) == "new";
    };
    const platform::Status placed = posix_file::put_in_place(fd->get(), named, destination, folder_at(records));
    // Cleared before any assertion can return, so no later fsync calls a hook whose captured
    // locals are gone.
    g_on_fsync = nullptr;
    ASSERT_TRUE(placed) << placed.error().full();

    EXPECT_TRUE(synced_with_new_name) << "the folder's entry would not survive a power cut";
    // Only the destination is left in the shelf: no file written beside it remains.
    EXPECT_EQ(names_in(shelf), std::vector<std::string>{"report.zip"});
    EXPECT_TRUE(names_in(records).empty()) << "a record outlived the rename";
}

// The table of records, honest and tampered with, for the sweep of a dead
// run's folder and of a job folder alike (both hold records the same way).
void sweep_removes_only_the_programs_own_hidden_files(const std::string& folder_name) {
    // Each case: a record named for `suffix` that says `text` (with "@" for the
    // shelf folder), and whether the file at `victim` is removed.
    struct Case {
        const char* name;
        std::string suffix;
        std::string text;
        std::string victim;
        std::function<void(const fs::path&)> make;  // makes the victim
        bool removed;
    };
    const auto file = [](const fs::path& p) { zyr_test::write_file(p, "data"); };
    const Case cases[] = {
        {"an unfinished file", "1a2b3c4d", "@/.out.zip.1a2b3c4d.part", ".out.zip.1a2b3c4d.part", file, true},
        {"another suffix than the record's", "1a2b3c4d", "@/.out.zip.ffffffff.part", ".out.zip.ffffffff.part", file,
         false},
        {"a file of the user", "1a2b3c4d", "@/photo.jpg", "photo.jpg", file, false},
        {"a hidden file not named as ours", "1a2b3c4d", "@/.bashrc", ".bashrc", file, false},
        {"no name before the suffix", "1a2b3c4d", "@/..1a2b3c4d.part", "..1a2b3c4d.part", file, false},
        {"a relative path", "1a2b3c4d", ".out.zip.1a2b3c4d.part", ".out.zip.1a2b3c4d.part", file, false},
        {"a path through ..", "1a2b3c4d", "@/sub/../.out.zip.1a2b3c4d.part", ".out.zip.1a2b3c4d.part", file, false},
        {"a link named as ours", "1a2b3c4d", "@/.out.zip.1a2b3c4d.part", ".out.zip.1a2b3c4d.part",
         [](const fs::path& p) {
             // A user file, and a link to it named as an unfinished file: the sweep must remove
             // neither of them and must not write through the link.
             zyr_test::write_file(p.parent_path() / "photo.jpg", "data");
             fs::create_symlink(p.parent_path() / "photo.jpg", p);
         },
         false},
        {"a folder named as ours", "1a2b3c4d", "@/.out.zip.1a2b3c4d.part", ".out.zip.1a2b3c4d.part",
         [](const fs::path& p) { zyr_test::write_file(p / "inside", "data"); }, false},
        // The system reads a path only up to a NUL: the part before it is the user's file.
        {"a user's file, then a NUL and our name", "1a2b3c4d",
         std::string("@/thesis.odt\0/.t.zip.1a2b3c4d.part", sizeof "@/thesis.odt\0/.t.zip.1a2b3c4d.part" - 1),
         "thesis.odt", file, false},
        {"a control character in our name", "1a2b3c4d", "@/.out\n.zip.1a2b3c4d.part", ".out\n.zip.1a2b3c4d.part", file,
         false},
        {"a name cut short to fit, as ours", "1a2b3c4d", "@/." + std::string(240, 'v') + ".1a2b3c4d.part",
         "." + std::string(240, 'v') + ".1a2b3c4d.part", file, true},
    };
    // A fresh temporary folder for each case, so nothing one case leaves behind sways the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zyr_test::TempDir dir;
        const fs::path shelf = dir / "shelf";
        const fs::path records = dir / folder_name;
        // The "sub" folder lets the path through ".." resolve to a real file; it must still exist
        // after every sweep.
        fs::create_directories(shelf / "sub");
        fs::create_directories(records);
        c.make(shelf / c.victim);
        std::string text = c.text;
        // "@" becomes the shelf's absolute path, so "@/photo.jpg" becomes "<shelf>/photo.jpg"; a
        // text without "@" stays relative.
        if (text.starts_with("@")) text = shelf.string() + text.substr(1);
        // The record file is named "beside_" followed by the case's suffix, e.g.
        // "beside_1a2b3c4d".
        zyr_test::write_file(records / ("beside_" + c.suffix), text);

        const std::vector<fs::path> removed = posix_file::remove_recorded(records);
        std::error_code ec;
        // symlink_status does not follow a link, so the link itself is what must be gone or kept;
        // with the error_code, a missing path reads as not existing instead of throwing.
        EXPECT_EQ(!fs::exists(fs::symlink_status(shelf / c.victim, ec)), c.removed);
        EXPECT_EQ(removed.size(), c.removed ? 1u : 0u);
        EXPECT_TRUE(fs::exists(shelf / "sub"));
        // Records are removed whether or not the file they name was.
        EXPECT_TRUE(names_in(records).empty()) << "every record is gone after the sweep";
        // Where a case made a user file, it still holds "data": the sweep did not write through a
        // link or through a path cut at the NUL.
        for (const char* kept : {"photo.jpg", "thesis.odt"}) {
            if (fs::exists(shelf / kept)) {
                EXPECT_EQ(zyr_test::read_file(shelf / kept), "data") << kept;
            }
        }
    }
}

// The same table, run against two record folders whose names have different shapes.
TEST(RemoveRecorded, RemovesOnlyTheProgramsOwnHiddenFilesItRecorded) {
    for (const char* folder : {"2025-03-05_10_43_42", "com.velmora.ZyrPlayer_editor_a1b2c3"}) {
        SCOPED_TRACE(folder);
        sweep_removes_only_the_programs_own_hidden_files(folder);
    }
}

TEST(RemoveRecorded, RemovesOnlyTheProgramsOwnHiddenFilesItRecordedAsAnUnprivilegedUser) {
    // When reran_unprivileged() reports true, this test ends here; otherwise the table runs as in
    // the test above.
    if (zyr_test::reran_unprivileged()) return;
    for (const char* folder : {"2025-03-05_10_43_42", "com.velmora.ZyrPlayer_editor_a1b2c3"}) {
        SCOPED_TRACE(folder);
        sweep_removes_only_the_programs_own_hidden_files(folder);
    }
}

TEST(RemoveRecorded, LeavesAnotherUsersFile) {
    // chown to another user needs root, so without it the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    zyr_test::TempDir dir;
    const fs::path victim = dir / ".out.zip.1a2b3c4d.part";
    zyr_test::write_file(victim, "theirs");
    // Named and recorded like the first table case, so only its owner sets this case apart.
    ASSERT_EQ(::chown(victim.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::create_directories(dir / "records");
    zyr_test::write_file(dir / "records" / "beside_1a2b3c4d", victim.string());

    EXPECT_TRUE(posix_file::remove_recorded(dir / "records").empty());
    EXPECT_EQ(zyr_test::read_file(victim), "theirs");
}

}  // namespace
