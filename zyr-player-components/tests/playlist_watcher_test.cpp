// An entry follows its file on disk: a replaced file is fetched again once,
// and the discovery's own reads of the file start no further fetch.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/captured_log.h"
#include "tests/support/media.h"
#include "tests/support/temp_dir.h"
#include "zyr-player-components/tests/playlist_test_support.h"

namespace {

using namespace zyr_player_components::testing;
namespace media = zyr_test::media;

TEST(PlaylistWatcher, ReplacedFileUpdatesItsDurationWithOneFetch) {
    auto& log = zyr_test::CapturedLog::install();
    const auto longer = media::generated(
        "four_seconds.ogg",
        "audiotestsrc num-buffers=400 samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=1 ! audioconvert "
        "! vorbisenc ! oggmux ! filesink location={out}");
    zyr_test::TempDir dir;
    const auto clip = dir / "clip.ogg";
    std::filesystem::copy_file(media::audio_only(), clip);

    PlaylistWindow w({clip.string()});
    ASSERT_TRUE(run_until([&] { return w.settled(); }));
    const auto& entry = w.entry(0);
    EXPECT_TRUE(entry.watching());
    EXPECT_NEAR(entry.data().duration.value_or(0), 2.0, 0.4);
    const FetchId before = entry.data().last_fetch;
    const std::size_t reads_before = log.matching("changed, updating metadata").size();

    const std::string command = "cp '" + longer.string() + "' '" + clip.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(run_until([&] { return entry.data().duration.value_or(0) > 3.5 && !entry.data().fetching; }, 20));
    EXPECT_NEAR(*entry.data().duration, 4.0, 0.4);
    EXPECT_EQ(label_text(entry.second_label()), "0:00:04");

    // The copy gave the watcher several events, all in one batch, and one fetch.
    EXPECT_GE(log.matching("File " + clip.string() + " changed, updating metadata").size() - reads_before, 2u);
    EXPECT_EQ(entry.data().last_fetch, before + 1);

    // Reading the file to discover it is no change: no further fetch follows the debounce time.
    run_for(4.0);
    EXPECT_EQ(entry.data().last_fetch, before + 1);
    EXPECT_FALSE(entry.data().fetching);
}

}  // namespace
