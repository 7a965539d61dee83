// The player engine on real pipelines over generated media, and its state
// rules and time conversions as tables.
#include "zyr-player-components/src/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <sstream>

#include "tests/support/media.h"
#include "zyr-player-components/src/player/player_data.h"
#include "zyr-player-components/src/player/time.h"
#include "zyr-player-components/tests/playback_test_support.h"

namespace zyr_player_components::player {
namespace {

namespace media = zyr_test::media;
using testing::Picture;
using testing::run_until;

// Every message the engine sends, in order.
struct Recorder {
    std::vector<PlayerMessage> messages;

    PlayerSender sender() {
        return [this](PlayerMessage message) { messages.push_back(std::move(message)); };
    }
    template <class T>
    std::vector<T> all() const {
        std::vector<T> found;
        for (const auto& m : messages)
            if (auto* v = std::get_if<T>(&m)) found.push_back(*v);
        return found;
    }
    template <class T>
    std::size_t count() const {
        return all<T>().size();
    }
    bool has_state(PlaybackState state) const {
        for (const auto& change : all<player_message::StateChanged>())
            if (change.new_state == state) return true;
        return false;
    }
    // "StateChanged(None, Buffering), Error(...)": shown when an expectation fails.
    std::string trace() const {
        std::ostringstream out;
        for (const auto& m : messages) {
            out << player_message_name(m);
            if (auto* s = std::get_if<player_message::StateChanged>(&m))
                out << "(" << optional_state_name(s->old_state) << ", " << playback_state_name(s->new_state) << ")";
            if (auto* e = std::get_if<player_message::Error>(&m)) out << "(" << e->error.joined() << ")";
            if (auto* w = std::get_if<player_message::Warning>(&m)) out << "(" << w->error.joined() << ")";
            if (auto* p = std::get_if<player_message::PositionUpdated>(&m)) out << "(" << p->seconds << ")";
            out << " ";
        }
        return out.str();
    }
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { testing::init_playback(); }

    std::unique_ptr<Player> make_player(PlayerConfig config = {.accurate_seek = true}) {
        auto player = Player::create(config, recorder.sender());
        if (!player) ADD_FAILURE() << player.error().joined();
        return player ? std::move(player).value() : nullptr;
    }

    // Pauses `uri` and waits until the first picture is shown.
    void pause_on(Player& player, const std::string& uri) {
        player.set_uri(uri, 1);
        player.pause();
        ASSERT_TRUE(run_until([&] { return recorder.has_state(PlaybackState::Paused); })) << recorder.trace();
    }

    GdkPaintable* paintable(Player& player) {
        GdkPaintable* paintable = nullptr;
        g_object_get(player.sink(), "paintable", &paintable, nullptr);
        paintable_.reset();
        paintable_ = platform::gobj::Ref<GdkPaintable>::take(paintable);
        return paintable;
    }

    Recorder recorder;
    platform::gobj::Ref<GdkPaintable> paintable_;
};

TEST_F(PlayerTest, PlaysToTheEndWithPositionDurationEndOfStreamAndStop) {
    auto player = make_player();
    ASSERT_TRUE(player);
    const std::string uri = media::uri(media::video());
    player->set_uri(uri, 1);
    player->play();
    ASSERT_TRUE(run_until(
        [&] {
            return recorder.count<player_message::EndOfStream>() > 0 &&
                   recorder.all<player_message::StateChanged>().back().new_state == PlaybackState::Stopped;
        },
        30))
        << recorder.trace();

    const auto durations = recorder.all<player_message::DurationChanged>();
    ASSERT_FALSE(durations.empty());
    EXPECT_NEAR(durations.back().seconds, media::video_seconds, 0.05);

    // Positions every 250 ms of media time, never going back.
    const auto positions = recorder.all<player_message::PositionUpdated>();
    ASSERT_GE(positions.size(), 6u) << recorder.trace();
    std::vector<double> steps;
    for (std::size_t i = 1; i < positions.size(); ++i) {
        EXPECT_GE(positions[i].seconds, positions[i - 1].seconds) << recorder.trace();
        steps.push_back(positions[i].seconds - positions[i - 1].seconds);
    }
    std::sort(steps.begin(), steps.end());
    EXPECT_NEAR(steps[steps.size() / 2], 0.25, 0.06) << recorder.trace();
    for (const auto& p : positions) EXPECT_EQ(p.seconds, std::floor(p.seconds * 1000 + 1e-6) / 1000);

    // The end of stream names the URI, and the stop follows it.
    const auto ends = recorder.all<player_message::EndOfStream>();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].uri, uri);
    auto end_at = std::find_if(recorder.messages.begin(), recorder.messages.end(), [](const PlayerMessage& m) {
        return std::holds_alternative<player_message::EndOfStream>(m);
    });
    auto stop_at = std::find_if(end_at, recorder.messages.end(), [](const PlayerMessage& m) {
        auto* s = std::get_if<player_message::StateChanged>(&m);
        return s && s->new_state == PlaybackState::Stopped;
    });
    ASSERT_NE(stop_at, recorder.messages.end()) << recorder.trace();
    EXPECT_EQ(std::get<player_message::StateChanged>(*stop_at).old_state, PlaybackState::Playing);

    // The first state change has no old state.
    const auto changes = recorder.all<player_message::StateChanged>();
    EXPECT_EQ(changes.front().old_state, std::nullopt);
}

TEST_F(PlayerTest, SeekWhilePausedLandsOnTheRequestedTime) {
    auto player = make_player();
    ASSERT_TRUE(player);
    pause_on(*player, media::uri(media::video()));
    player->seek(1.5);
    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::SeekDone>() > 0; })) << recorder.trace();
    const GstClockTime position = gst_play_get_position(player->play_object());
    ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(position));
    EXPECT_LE(std::abs(GST_CLOCK_DIFF(1500 * GST_MSECOND, position)), GST_MSECOND) << position;
}

TEST_F(PlayerTest, FrameStepMovesOneFrameAndShowsANewPicture) {
    auto player = make_player();
    ASSERT_TRUE(player);
    pause_on(*player, media::uri(media::video()));
    player->seek(1.0);
    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::SeekDone>() > 0; })) << recorder.trace();
    GdkPaintable* shown = paintable(*player);
    Picture before;
    ASSERT_TRUE(run_until([&] {
        before = testing::render_paintable(shown);
        return !before.empty();
    }));
    const GstClockTime start = gst_play_get_position(player->play_object());

    player->next_frame();
    GstClockTime now = start;
    ASSERT_TRUE(run_until([&] {
        now = gst_play_get_position(player->play_object());
        return now != start;
    })) << "the position stays at "
        << start;
    EXPECT_EQ(GST_CLOCK_DIFF(start, now), GST_SECOND / media::video_fps);
    // The burnt-in running time changes with every frame.
    Picture after;
    EXPECT_TRUE(run_until([&] {
        after = testing::render_paintable(shown);
        return !after.empty() && after != before;
    })) << "the picture did not change";
}

TEST_F(PlayerTest, SettingsRoundTripThroughThePlayObject) {
    auto player = make_player();
    ASSERT_TRUE(player);
    pause_on(*player, media::uri(media::two_audio_streams()));
    GstPlay* play = player->play_object();

    // A new rate is applied by a seek. It goes first: on GStreamer 1.22 a
    // flushing seek right after switching the audio stream of a paused playbin
    // can deadlock inside its stream selector.
    player->set_rate(1.5);
    EXPECT_DOUBLE_EQ(player->rate(), 1.5);
    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::SeekDone>() > 0; })) << recorder.trace();

    // Streams can be chosen once the play library knows them.
    ASSERT_TRUE(run_until([&] {
        auto infos = recorder.all<player_message::MediaInfoUpdated>();
        return !infos.empty() && gst_play_media_info_get_number_of_audio_streams(infos.back().info.get()) == 2;
    })) << recorder.trace();
    auto current_audio_index = [&]() -> int {
        GstPlayAudioInfo* info = gst_play_get_current_audio_track(play);
        if (!info) return -1;
        const int index = gst_play_stream_info_get_index(GST_PLAY_STREAM_INFO(info));
        g_object_unref(info);
        return index;
    };
    ASSERT_TRUE(player->set_audio_track(1).ok());
    EXPECT_EQ(current_audio_index(), 1);
    const auto missing = player->set_audio_track(7);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().joined(), "There is no audio stream with index 7");
    player->set_audio_track_enabled(false);
    EXPECT_EQ(current_audio_index(), -1);
    player->set_audio_track_enabled(true);
    EXPECT_GE(current_audio_index(), 0);

    player->set_volume(0.25);
    EXPECT_DOUBLE_EQ(gst_play_get_volume(play), 0.25);
    EXPECT_TRUE(run_until([&] {
        auto volumes = recorder.all<player_message::VolumeChanged>();
        return !volumes.empty() && volumes.back().volume == 0.25;
    })) << recorder.trace();

    player->set_audio_video_offset(120'000'000);
    player->set_subtitle_video_offset(-1'500'000'000);
    EXPECT_EQ(gst_play_get_audio_video_offset(play), 120'000'000);
    EXPECT_EQ(gst_play_get_subtitle_video_offset(play), -1'500'000'000);
    const auto audio = recorder.all<player_message::AudioVideoOffsetChanged>();
    const auto subtitle = recorder.all<player_message::SubtitleVideoOffsetChanged>();
    ASSERT_FALSE(audio.empty());
    ASSERT_FALSE(subtitle.empty());
    EXPECT_EQ(audio.back().offset, 120'000'000);
    EXPECT_EQ(subtitle.back().offset, -1'500'000'000);
}

// Every track choice turns audio on; playbin's flags may only be set when that
// changes something, since setting them while playbin switches files can abort.
TEST_F(PlayerTest, AudioOnOrOffReachesThePipelineOnlyWhenItChanges) {
    auto player = make_player();
    ASSERT_TRUE(player);
    GstElement* pipeline = gst_play_get_pipeline(player->play_object());
    int flag_sets = 0;
    const gulong handler =
        g_signal_connect_swapped(pipeline, "notify::flags", G_CALLBACK(+[](int* count) { ++*count; }), &flag_sets);
    player->set_audio_track_enabled(true);
    EXPECT_EQ(flag_sets, 0) << "audio is on from the start";
    player->set_audio_track_enabled(false);
    player->set_audio_track_enabled(false);
    EXPECT_EQ(flag_sets, 1);
    player->set_audio_track_enabled(true);
    player->set_audio_track_enabled(true);
    EXPECT_EQ(flag_sets, 2);
    g_signal_handler_disconnect(pipeline, handler);
    gst_object_unref(pipeline);
}

TEST_F(PlayerTest, OffsetsOfTheConfigurationAreAppliedAndReported) {
    auto player = make_player({.audio_video_offset = 40'000'000, .subtitle_video_offset = -80'000'000});
    ASSERT_TRUE(player);
    EXPECT_EQ(gst_play_get_audio_video_offset(player->play_object()), 40'000'000);
    EXPECT_EQ(gst_play_get_subtitle_video_offset(player->play_object()), -80'000'000);
    ASSERT_EQ(recorder.count<player_message::AudioVideoOffsetChanged>(), 1u) << recorder.trace();
    EXPECT_EQ(recorder.all<player_message::AudioVideoOffsetChanged>()[0].offset, 40'000'000);
    EXPECT_EQ(recorder.all<player_message::SubtitleVideoOffsetChanged>().at(0).offset, -80'000'000);
}

TEST_F(PlayerTest, CorruptFileGivesErrorStateThenErrorAndNothingForTheLibrarysStop) {
    auto player = make_player();
    ASSERT_TRUE(player);
    player->set_uri(media::uri(media::corrupt()), 1);
    player->play();
    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::Error>() > 0; })) << recorder.trace();
    // Whatever the play library reports after the error (its STOPPED) arrives
    // before the states of the next file, which the error state gives way to.
    player->set_uri(media::uri(media::video()), 2);
    player->pause();
    ASSERT_TRUE(run_until([&] { return recorder.has_state(PlaybackState::Paused); })) << recorder.trace();

    std::vector<std::string> seen;
    for (const auto& m : recorder.messages) {
        if (auto* s = std::get_if<player_message::StateChanged>(&m))
            seen.push_back("StateChanged(" + optional_state_name(s->old_state) + ", " +
                           std::string(playback_state_name(s->new_state)) + ")");
        else if (std::holds_alternative<player_message::Error>(m))
            seen.push_back("Error");
    }
    const std::vector<std::string> expected = {
        "StateChanged(None, Buffering)",        "StateChanged(Some(Buffering), Error)",  "Error",
        "StateChanged(Some(Error), Buffering)", "StateChanged(Some(Buffering), Paused)",
    };
    EXPECT_EQ(seen, expected) << recorder.trace();
    // The file, then the play library's own text: the failing element, GStreamer's
    // message and its debug details, which already hold the element's error.
    const std::vector<std::string> chain = recorder.all<player_message::Error>().at(0).error.chain();
    ASSERT_EQ(chain.size(), 2u) << recorder.trace();
    EXPECT_EQ(chain[0], "Cannot play '" + media::corrupt().string() + "'");
    EXPECT_TRUE(chain[1].starts_with("Error from element ")) << chain[1];
    EXPECT_NE(chain[1].find("Could not determine type of stream."), std::string::npos) << chain[1];

    recorder.messages.clear();
    player->stop();
    ASSERT_TRUE(run_until([&] { return recorder.has_state(PlaybackState::Stopped); })) << recorder.trace();
}

// A source that cannot open its file fails the pipeline's start, which the
// play library reports only as "Failed to play": the source's own error is the cause.
struct UnopenableCase {
    const char* name;
    bool directory;
    // GStreamer's message and reason, for the file at that path.
    std::vector<std::string> (*causes)(const std::string& file);
};

class UnopenableFile : public PlayerTest, public ::testing::WithParamInterface<UnopenableCase> {};

TEST_P(UnopenableFile, IsNamedWithTheSourcesError) {
    zyr_test::TempDir dir;
    const auto file = dir.path() / "clip.mkv";
    if (GetParam().directory) std::filesystem::create_directory(file);
    auto player = make_player();
    ASSERT_TRUE(player);
    player->set_uri(media::uri(file), 1);
    player->play();
    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::Error>() > 0; })) << recorder.trace();
    std::vector<std::string> expected = {"Cannot play '" + file.string() + "'", "Failed to play"};
    for (const auto& cause : GetParam().causes(file.string())) expected.push_back(cause);
    EXPECT_EQ(recorder.all<player_message::Error>().at(0).error.chain(), expected);

    recorder.messages.clear();
    player->stop();
    EXPECT_TRUE(recorder.has_state(PlaybackState::Stopped)) << "the stop after the error is confirmed at once";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnopenableFile,
    ::testing::Values(UnopenableCase{"Directory", true,
                                     [](const std::string& file) {
                                         return std::vector<std::string>{"\"" + file + "\" is a directory."};
                                     }},
                      UnopenableCase{
                          "Missing", false,
                          [](const std::string& file) {
                              return std::vector<std::string>{"Resource not found.", "No such file \"" + file + "\""};
                          }}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts the element errors posted on the pipeline's bus, on the thread that posts them.
struct PostedErrors {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    static void on_error(GstBus*, GstMessage*, gpointer data) {
        auto* self = static_cast<PostedErrors*>(data);
        std::lock_guard lock(self->mutex);
        ++self->count;
        self->changed.notify_all();
    }
    bool wait_for(int wanted) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return count >= wanted; });
    }
};

// The next file is asked after the first failed and before its report reached
// the main thread; by the time it does, the next file has failed as well.
// Each report names its own file with its own cause.
TEST_F(PlayerTest, AFailedLoadsCauseStaysWithItsFileWhenTheNextIsAskedBeforeItsReport) {
    zyr_test::TempDir dir;
    const auto missing = dir.path() / "gone.mkv";
    const auto directory = dir.path() / "clips.mkv";
    std::filesystem::create_directory(directory);
    auto player = make_player();
    ASSERT_TRUE(player);
    auto pipeline = platform::gobj::Ref<GstElement>::take(gst_play_get_pipeline(player->play_object()));
    auto bus = platform::gobj::Ref<GstBus>::take(gst_element_get_bus(pipeline.get()));
    PostedErrors posted;
    const gulong handler =
        g_signal_connect(bus.get(), "sync-message::error", G_CALLBACK(PostedErrors::on_error), &posted);

    // The main loop does not run until both have failed: the engine's bus watch waits.
    player->set_uri(media::uri(missing), 1);
    player->play();
    ASSERT_TRUE(posted.wait_for(1));
    player->set_uri(media::uri(directory), 2);
    player->play();
    ASSERT_TRUE(posted.wait_for(2));
    g_signal_handler_disconnect(bus.get(), handler);

    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::Error>() >= 2; })) << recorder.trace();
    const auto errors = recorder.all<player_message::Error>();
    const std::string first = errors.at(0).error.joined();
    EXPECT_NE(first.find("Cannot play '" + missing.string() + "'"), std::string::npos) << first;
    EXPECT_NE(first.find("No such file"), std::string::npos) << first;
    EXPECT_EQ(first.find("is a directory"), std::string::npos) << first;
    const std::string second = errors.at(1).error.joined();
    EXPECT_NE(second.find("Cannot play '" + directory.string() + "'"), std::string::npos) << second;
    EXPECT_NE(second.find("is a directory"), std::string::npos) << second;
}

TEST_F(PlayerTest, StopAfterAnErrorIsConfirmedAtOnce) {
    auto player = make_player();
    ASSERT_TRUE(player);
    player->set_uri(media::uri(media::corrupt()), 1);
    player->play();
    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::Error>() > 0; })) << recorder.trace();
    recorder.messages.clear();
    player->stop();
    const auto changes = recorder.all<player_message::StateChanged>();
    ASSERT_EQ(changes.size(), 1u) << recorder.trace();
    EXPECT_EQ(changes[0].old_state, PlaybackState::Error);
    EXPECT_EQ(changes[0].new_state, PlaybackState::Stopped);
}

TEST_F(PlayerTest, PipelineDumpWritesItsGraphIntoTheDumpDirectory) {
    auto player = make_player();
    ASSERT_TRUE(player);
    pause_on(*player, media::uri(media::video()));
    player->dump_pipeline("player_test_graph");
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(testing::dot_dir())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with("-player_test_graph.dot")) {
            found = true;
            EXPECT_NE(zyr_test::read_file(entry.path()).find("digraph"), std::string::npos);
            EXPECT_NE(zyr_test::read_file(entry.path()).find("GstPlayBin"), std::string::npos);
        }
    }
    EXPECT_TRUE(found) << "no graph in " << testing::dot_dir();
}

TEST_F(PlayerTest, VideoDimensionsAndMediaInfoAreReported) {
    auto player = make_player();
    ASSERT_TRUE(player);
    const std::string uri = media::uri(media::video());
    pause_on(*player, uri);
    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::MediaInfoUpdated>() > 0; }));
    EXPECT_STREQ(gst_play_media_info_get_uri(recorder.all<player_message::MediaInfoUpdated>().back().info.get()),
                 uri.c_str());
    EXPECT_EQ(recorder.all<player_message::MediaInfoUpdated>().back().load, 1u);
    EXPECT_TRUE(run_until([&] {
        for (const auto& d : recorder.all<player_message::VideoDimensionsChanged>())
            if (d.width == media::video_width && d.height == media::video_height) return true;
        return false;
    })) << recorder.trace();
}

// The same file loaded again is another load: what the bus reports after the
// second load is told apart from what it reported for the first.
TEST_F(PlayerTest, MediaInfoCarriesTheLoadItDescribes) {
    auto player = make_player();
    ASSERT_TRUE(player);
    const std::string uri = media::uri(media::two_audio_streams());
    pause_on(*player, uri);
    ASSERT_TRUE(run_until([&] { return recorder.count<player_message::MediaInfoUpdated>() > 0; }));
    for (const auto& info : recorder.all<player_message::MediaInfoUpdated>()) EXPECT_EQ(info.load, 1u);

    player->set_uri(uri, 7);
    player->set_uri(uri, 8);
    player->pause();
    ASSERT_TRUE(run_until([&] { return recorder.all<player_message::MediaInfoUpdated>().back().load == 8u; }));
    // Never an earlier load's tag after a later one.
    LoadId last = 0;
    for (const auto& info : recorder.all<player_message::MediaInfoUpdated>()) {
        EXPECT_GE(info.load, last);
        last = info.load;
    }
}

TEST_F(PlayerTest, DroppingThePlayerReleasesThePlayObjectWithMessagesPending) {
    auto player = make_player();
    ASSERT_TRUE(player);
    player->set_uri(media::uri(media::video()), 1);
    player->play();
    ASSERT_TRUE(run_until([&] { return recorder.has_state(PlaybackState::Playing); })) << recorder.trace();
    // Let position updates pile up on the bus, unread.
    g_usleep(600 * 1000);
    GWeakRef play, pipeline;
    g_weak_ref_init(&play, player->play_object());
    {
        auto object = platform::gobj::Ref<GstElement>::take(gst_play_get_pipeline(player->play_object()));
        g_weak_ref_init(&pipeline, object.get());
    }
    player.reset();
    const auto gone = [](GWeakRef& ref) {
        GObject* left = static_cast<GObject*>(g_weak_ref_get(&ref));
        if (left) g_object_unref(left);
        return left == nullptr;
    };
    // Released on a thread of its own: the caller does not wait for it.
    EXPECT_TRUE(run_until([&] { return gone(play); })) << "the play object outlived the player";
    // The play object's weak reference goes before its teardown, which stops
    // and drops the pipeline: the release has ended only once that is gone.
    EXPECT_TRUE(run_until([&] { return gone(pipeline); })) << "the pipeline outlived the player";
    g_weak_ref_clear(&play);
    g_weak_ref_clear(&pipeline);
}

// Each buffer a decoder hands on is preceded by a tag event of its own, so the
// play library updates its stream information from the streaming threads all
// the time, as files whose tags keep changing make it do.
void flood_tags(GstElement* pipeline) {
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element) {
                         GstElementFactory* factory = gst_element_get_factory(element);
                         if (!factory || !gst_element_factory_list_is_type(factory, GST_ELEMENT_FACTORY_TYPE_DECODER))
                             return;
                         GstPad* src = gst_element_get_static_pad(element, "src");
                         if (!src) return;
                         gst_pad_add_probe(
                             src, GST_PAD_PROBE_TYPE_BUFFER,
                             [](GstPad* pad, GstPadProbeInfo*, gpointer) {
                                 static std::atomic<guint> bitrate{1000};
                                 for (int i = 0; i < 20; ++i)
                                     gst_pad_push_event(
                                         pad, gst_event_new_tag(gst_tag_list_new(GST_TAG_BITRATE, ++bitrate, nullptr)));
                                 return GST_PAD_PROBE_OK;
                             },
                             nullptr, nullptr);
                         gst_object_unref(src);
                     }),
                     nullptr);
}

// A playing engine let go again and again while tags flow: its release ends
// each time, and no stream information is taken from the play object after
// it dropped it (which the sanitizers would report, or which crashes).
TEST_F(PlayerTest, APlayingEngineWithTagsFlowingIsReleasedSafelyAgainAndAgain) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        recorder.messages.clear();
        auto player = make_player();
        ASSERT_TRUE(player);
        {
            auto pipeline = platform::gobj::Ref<GstElement>::take(gst_play_get_pipeline(player->play_object()));
            flood_tags(pipeline.get());
        }
        player->set_uri(media::uri(media::two_audio_streams()), 1);
        player->play();
        ASSERT_TRUE(run_until([&] { return recorder.has_state(PlaybackState::Playing); })) << recorder.trace();
        // Tags have reached the play library's stream information.
        ASSERT_TRUE(run_until([&] { return recorder.count<player_message::MediaInfoUpdated>() > 3; }))
            << recorder.trace();
        // The whole release, not only the play object's last reference: its
        // teardown runs after that.
        EXPECT_TRUE(Player::release_and_wait(std::move(player), std::chrono::seconds(30)));
    }
}

// The state rules, without a pipeline: the states that arrive from the play
// library (and stop requests) in, the reported changes out.
struct StateCase {
    const char* name;
    std::vector<std::optional<PlaybackState>> steps;  // a state from the bus, or nullopt for a stop request
    std::vector<std::pair<std::optional<PlaybackState>, PlaybackState>> changes;
};

constexpr auto S = PlaybackState::Stopped;
constexpr auto Pa = PlaybackState::Paused;
constexpr auto Pl = PlaybackState::Playing;
constexpr auto B = PlaybackState::Buffering;
constexpr auto E = PlaybackState::Error;
constexpr std::nullopt_t stop = std::nullopt;

class StateRules : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateRules, ReportTheChangesInOrder) {
    Recorder recorder;
    PlayerData data{std::nullopt, recorder.sender()};
    for (const auto& step : GetParam().steps) {
        if (step)
            update_state(data, *step);
        else
            confirm_stop(data);
    }
    std::vector<std::pair<std::optional<PlaybackState>, PlaybackState>> changes;
    for (const auto& c : recorder.all<player_message::StateChanged>()) changes.emplace_back(c.old_state, c.new_state);
    EXPECT_EQ(changes, GetParam().changes) << recorder.trace();
    EXPECT_EQ(recorder.messages.size(), changes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StateRules,
    ::testing::Values(StateCase{"FirstStateEvenStopped", {S}, {{std::nullopt, S}}},
                      StateCase{"FirstStatePlaying", {Pl}, {{std::nullopt, Pl}}},
                      StateCase{"RepeatedStateOnce", {Pa, Pa, Pl, Pl}, {{std::nullopt, Pa}, {Pa, Pl}}},
                      StateCase{"ErrorThenStoppedIgnored", {Pl, E, S}, {{std::nullopt, Pl}, {Pl, E}}},
                      StateCase{"ErrorLeftByANewState", {Pl, E, S, Pa}, {{std::nullopt, Pl}, {Pl, E}, {E, Pa}}},
                      StateCase{"StopBeforeAnyState", {stop}, {}},
                      StateCase{"StopWhileStopped", {S, stop}, {{std::nullopt, S}, {S, S}}},
                      StateCase{"StopWhilePaused", {Pa, stop}, {{std::nullopt, Pa}}},
                      StateCase{"StopWhilePlaying", {Pl, stop, S}, {{std::nullopt, Pl}, {Pl, S}}},
                      StateCase{"StopWhileBuffering", {B, stop}, {{std::nullopt, B}}},
                      StateCase{"StopAfterError", {Pl, E, S, stop}, {{std::nullopt, Pl}, {Pl, E}, {E, S}}},
                      StateCase{
                          "StopAfterErrorThenLibraryStopped", {Pl, E, stop, S}, {{std::nullopt, Pl}, {Pl, E}, {E, S}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeekCase {
    double seconds;
    GstClockTime expected;
};

class SeekTarget : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekTarget, IsWholeMillisecondsWithinTheSeekRange) {
    EXPECT_EQ(seek_target(GetParam().seconds), GetParam().expected);
}

constexpr GstClockTime max_seek = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, SeekTarget,
    ::testing::Values(SeekCase{2.5, 2'500'000'000}, SeekCase{0.0, 0}, SeekCase{-3.0, 0},
                      SeekCase{std::numeric_limits<double>::quiet_NaN(), 0}, SeekCase{1.2345678, 1'234'000'000},
                      SeekCase{0.0004, 0},
                      // Beyond signed 64-bit nanoseconds (about 292 years): clamped, never a fatal stop.
                      SeekCase{9.3e9, max_seek}, SeekCase{1e300, max_seek},
                      SeekCase{std::numeric_limits<double>::infinity(), max_seek}));

TEST(PositionSeconds, AreTruncatedToWholeMilliseconds) {
    EXPECT_EQ(seconds_from_clock_time(1'234'567'800), 1.234);
    EXPECT_EQ(seconds_from_clock_time(999'999), 0.0);
    EXPECT_EQ(seconds_from_clock_time(3 * GST_SECOND), 3.0);
}

}  // namespace
}  // namespace zyr_player_components::player
