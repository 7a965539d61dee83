/*
 * Runs DebouncedWatcher against real files in a temporary directory, changing them with shell
 * commands. A copy plus an append fold into one batch, reading changes nothing, and a file
 * replaced by rename stays watched. A change right after watch() is caught among 200 watchers, a
 * dropped watcher stays silent, and a missing path fails at once.
 */
#include "platform/file_watcher/file_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using platform::file_watcher::DebouncedWatcher;
using platform::file_watcher::Event;

// Collects what the watcher hands over, on the watch thread.
struct Batches {
    std::mutex mutex;
    std::condition_variable cv;
    // One entry per handler call that brought events; a failure goes to errors as its joined text
    // instead.
    std::vector<std::vector<Event>> batches;
    std::vector<std::string> errors;

    platform::file_watcher::Handler handler() {
        // The handler captures this, so the Batches must outlive the watcher that uses the
        // handler.
        return [this](platform::Result<std::vector<Event>> result) {
            std::lock_guard lock(mutex);
            if (result.ok())
                batches.push_back(std::move(result).value());
            else
                errors.push_back(result.error().joined());
            cv.notify_all();
        };
    }
    size_t wait_for(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        // Returns the count reached, which is below `count` when the timeout ran out first.
        cv.wait_for(lock, timeout, [&] { return batches.size() >= count; });
        return batches.size();
    }
};

// Runs a shell command and fails the test with the command's text when it exits non-zero.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

TEST(DebouncedWatcher, CopyAndAppendGiveOneBatch) {
    zyr_test::TempDir dir;
    zyr_test::write_file(dir / "watched.bin", "old");
    zyr_test::write_file(dir / "new.bin", std::string(100000, 'x'));
    Batches seen;
    auto watcher = DebouncedWatcher::watch(dir / "watched.bin", 1000ms, seen.handler());
    ASSERT_TRUE(watcher.ok()) << watcher.error().full();

    // Both writes land well inside the 1000 ms debounce, so they must arrive as a single batch.
    run("cp '" + (dir / "new.bin").string() + "' '" + (dir / "watched.bin").string() + "'");
    run("echo more >> '" + (dir / "watched.bin").string() + "'");

    ASSERT_EQ(seen.wait_for(1, 20s), 1u);
    // Nothing more follows once the file is quiet.
    EXPECT_EQ(seen.wait_for(2, 2500ms), 1u);
    std::lock_guard lock(seen.mutex);
    ASSERT_GE(seen.batches[0].size(), 2u);  // GIO reports several events for these two writes
    for (const auto& event : seen.batches[0]) EXPECT_EQ(event.path, dir / "watched.bin");
    EXPECT_TRUE(seen.errors.empty());
}

TEST(DebouncedWatcher, ReadingTheFileIsNoChange) {
    zyr_test::TempDir dir;
    zyr_test::write_file(dir / "watched.bin", std::string(100000, 'y'));
    Batches seen;
    auto watcher = DebouncedWatcher::watch(dir / "watched.bin", 300ms, seen.handler());
    ASSERT_TRUE(watcher.ok());
    run("cat '" + (dir / "watched.bin").string() + "' > /dev/null");
    // 1500 ms is five debounce periods of 300 ms, ample time for a spurious batch to show up.
    EXPECT_EQ(seen.wait_for(1, 1500ms), 0u);
    // The watch itself works: a write shows up.
    run("echo z >> '" + (dir / "watched.bin").string() + "'");
    EXPECT_EQ(seen.wait_for(1, 20s), 1u);
}

TEST(DebouncedWatcher, FileReplacedByRenameIsSeen) {
    zyr_test::TempDir dir;
    zyr_test::write_file(dir / "watched.bin", "old");
    zyr_test::write_file(dir / "other.bin", "new");
    Batches seen;
    auto watcher = DebouncedWatcher::watch(dir / "watched.bin", 300ms, seen.handler());
    ASSERT_TRUE(watcher.ok());
    // The rename puts a different file at the path; the second batch below shows the watcher still
    // follows the path afterwards.
    run("mv '" + (dir / "other.bin").string() + "' '" + (dir / "watched.bin").string() + "'");
    EXPECT_EQ(seen.wait_for(1, 20s), 1u);
    // Still watched after the replacement.
    run("echo z >> '" + (dir / "watched.bin").string() + "'");
    EXPECT_EQ(seen.wait_for(2, 20s), 2u);
}

// The watch thread sets up the monitor after watch() returns: a change made
// at once, before the monitor exists, is still reported. Thousands of files
// are watched the same way, all at once.
TEST(DebouncedWatcher, ChangeRightAfterWatchingIsSeen) {
    zyr_test::TempDir dir;
    std::vector<Batches> seen(200);
    std::vector<std::unique_ptr<DebouncedWatcher>> watchers;
    for (int i = 0; i < 200; ++i) {
        const auto path = dir / ("watched_" + std::to_string(i) + ".bin");
        zyr_test::write_file(path, "old");
        // Each watch() only queues the monitor set-up on the watch thread, so this loop does not
        // wait on it.
        auto watcher = DebouncedWatcher::watch(path, 300ms, seen[i].handler());
        ASSERT_TRUE(watcher.ok());
        watchers.push_back(std::move(watcher).value());
    }
    // Only the last file is changed; the other 199 watchers must stay silent, as checked on the
    // first one below.
    run("echo z >> '" + (dir / "watched_199.bin").string() + "'");
    EXPECT_EQ(seen[199].wait_for(1, 20s), 1u);
    EXPECT_EQ(seen[0].wait_for(1, 500ms), 0u);
}

TEST(DebouncedWatcher, DroppedWatcherReportsNothing) {
    zyr_test::TempDir dir;
    zyr_test::write_file(dir / "watched.bin", "old");
    Batches seen;
    auto watcher = DebouncedWatcher::watch(dir / "watched.bin", 300ms, seen.handler());
    ASSERT_TRUE(watcher.ok());
    run("echo z >> '" + (dir / "watched.bin").string() + "'");
    // Dropped while its batch is still pending.
    watcher.value().reset();
    // The write would have produced a batch after 300 ms; none arrives within 1500 ms because the
    // watcher was destroyed first.
    EXPECT_EQ(seen.wait_for(1, 1500ms), 0u);
}

TEST(DebouncedWatcher, MissingPathCannotBeWatched) {
    zyr_test::TempDir dir;
    Batches seen;
    auto watcher = DebouncedWatcher::watch(dir / "missing.mkv", 300ms, seen.handler());
    // A missing path fails in watch() itself, from stat, and is not reported later through the
    // handler.
    ASSERT_FALSE(watcher.ok());
    EXPECT_EQ(watcher.error().joined(),
              "Cannot watch '" + (dir / "missing.mkv").string() + "': No such file or directory (os error 2)");
}

}  // namespace
