// The playlist's discovery pool against a loopback HTTP server that never
// answers: the timeout, the number of discoveries at once, and a shutdown that
// does not wait for the queue.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/captured_log.h"
#include "zyr-player-components/tests/playlist_test_server.h"
#include "zyr-player-components/tests/playlist_test_support.h"

namespace {

using namespace zyr_player_components::testing;
using Clock = std::chrono::steady_clock;

std::vector<std::string> uris(const StalledHttpServer& server, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(server.uri("clip" + std::to_string(i) + ".mkv"));
    return out;
}

TEST(PlaylistDiscovery, StalledSourceTimesOutAndCannotBeWatched) {
    auto& log = zyr_test::CapturedLog::install();
    StalledHttpServer server;
    const std::string uri = server.uri("stalled.mkv");
    PlaylistWindow w({uri});
    const auto& entry = w.entry(0);
    // Listed and fetched although its file cannot be watched.
    EXPECT_FALSE(entry.watching());
    EXPECT_EQ(
        log.matching("ERROR [zyr_player_components::ui::playlist::factory] Cannot add watcher for file with uri '" +
                     uri + "'")
            .size(),
        1u);
    // The row's widgets come with its first message.
    ASSERT_TRUE(run_until([&] { return entry.built(); }));
    EXPECT_EQ(label_text(entry.name_label()), "stalled.mkv");

    ASSERT_TRUE(run_until([&] { return w.settled(); }, 40));
    EXPECT_EQ(label_text(entry.third_label()), "File info discovery timed out");
    EXPECT_EQ(tooltip(entry.third_label()), "File info discovery timed out");
    EXPECT_EQ(gtk_stack_get_visible_child(entry.state_stack()), GTK_WIDGET(entry.retry_button()));
}

TEST(PlaylistDiscovery, NoMoreThanThreeDiscoveriesAtOnce) {
    auto& log = zyr_test::CapturedLog::install();
    // Connections are closed after half a second, so each discovery fails soon.
    StalledHttpServer server(std::chrono::milliseconds(500));
    PlaylistWindow w(uris(server, 7));
    const std::size_t threads = w.model().pool_threads().value();
    EXPECT_LE(threads, 3u);
    EXPECT_FALSE(log.matching("Create thread pool with " + std::to_string(threads) + " number of threads").empty());
    ASSERT_TRUE(run_until([&] { return w.settled(); }, 50));
    EXPECT_GE(server.accepted(), 7);
    EXPECT_GE(server.peak(), 1);
    EXPECT_LE(server.peak(), static_cast<int>(threads));
}

TEST(PlaylistDiscovery, ShutdownDropsQueuedDiscoveries) {
    StalledHttpServer server;
    auto w = std::make_unique<PlaylistWindow>(uris(server, 9));
    const int threads = static_cast<int>(w->model().pool_threads().value());
    // Every thread is stuck in a discovery; the rest wait in the queue.
    ASSERT_TRUE(run_until([&] { return server.accepted() >= threads; }, 20));

    const auto start = Clock::now();
    w->close();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Only the running discoveries are awaited, each ending at its ten-second timeout.
    EXPECT_LT(seconds, 14.0);
    EXPECT_EQ(server.accepted(), threads);
}

}  // namespace
