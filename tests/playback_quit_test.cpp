// The real program under the faults that used to freeze it: an audio track
// switched while paused or playing, then a pause, seek, speed change or frame
// step; a quit while the player never answers its stop; and a quit while the
// reading of a file's metadata hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/media.h"
#include "tests/support/private_display.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_recording.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A click with the real pointer on the seek bar, 150 px short of its end.
void click_seek_bar() {
    const std::string window =
        zyr_test::lines_of(zyr_test::xdotool({"search", "--onlyvisible", "--name", "^ZYR Player"})).at(0);
    const std::string shell = zyr_test::xdotool({"getwindowgeometry", "--shell", window});
    std::smatch m;
    int x = 0, y = 0, width = 0, height = 0;
    if (std::regex_search(shell, m, std::regex("X=(-?\\d+)"))) x = std::stoi(m[1]);
    if (std::regex_search(shell, m, std::regex("Y=(-?\\d+)"))) y = std::stoi(m[1]);
    if (std::regex_search(shell, m, std::regex("WIDTH=(\\d+)"))) width = std::stoi(m[1]);
    if (std::regex_search(shell, m, std::regex("HEIGHT=(\\d+)"))) height = std::stoi(m[1]);
    // The bar fills the bottom toolbar between the transport buttons and the clock,
    // volume and editor buttons (about 240 px at its right end).
    zyr_test::move_pointer(x + width - 390, y + height - 28);
    zyr_test::xdotool({"click", "1"});
}

bool run_directory_left(const zyr_test::XdgHome& home) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.data_dir() / "proc", ec))
        if (entry.is_directory()) return true;
    return false;
}

// 16 s of small H.264 video with two audio tracks (440 Hz and 880 Hz).
fs::path two_tracks() {
    return zyr_test::media::generated(
        "two_tracks_16s.mkv",
        "matroskamux name=mux ! filesink location={out} "
        "videotestsrc num-buffers=400 ! video/x-raw,format=I420,width=160,height=120,framerate=25/1 ! x264enc "
        "! h264parse ! mux. "
        "audiotestsrc num-buffers=690 freq=440 ! audioconvert ! vorbisenc ! mux. "
        "audiotestsrc num-buffers=690 freq=880 ! audioconvert ! vorbisenc ! mux.");
}

// A minute of small H.264 video: a file that starts behind a closed window
// keeps the program running far longer than any quit may take.
fs::path minute_of_video() {
    return zyr_test::media::generated(
        "video_60s.mkv",
        "videotestsrc num-buffers=600 ! video/x-raw,format=I420,width=160,height=120,framerate=10/1 ! x264enc "
        "speed-preset=ultrafast ! h264parse ! matroskamux ! filesink location={out}");
}

constexpr const char* kPlaying = "to Playing";
constexpr const char* kPaused = "to Paused";
constexpr const char* kPosition = "App child message: PlayerPositionUpdated";
constexpr const char* kSeekDone = "player seek done";
constexpr const char* kSpeed = "App child message: PlayerSpeedChanged";
constexpr const char* kOverdue = "The player did not confirm the stop";

// Each round ends about a second before the next pause: a track switched to just before a
// pause must still preroll.
TEST(PlaybackQuit, PausedTrackSwitchThenSeekAndSpeedChangeKeepsPlayingAndQuitsAtOnce) {
    zyr_test::Program program({two_tracks().string()});
    ASSERT_TRUE(program.wait_for_more(kPlaying, 0, 60s)) << program.log();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const int paused = program.count(kPaused);
        program.action("toggle-play-pause");
        ASSERT_TRUE(program.wait_for_more(kPaused, paused)) << program.log_tail();
        program.action("audio-track", round % 2 ? "0" : "1");

        const int seeks = program.count(kSeekDone);
        click_seek_bar();
        ASSERT_TRUE(program.wait_for_more(kSeekDone, seeks)) << "no seek done after the click\n" << program.log_tail();

        const int speeds = program.count(kSpeed);
        const int seeks_before_speed = program.count(kSeekDone);
        program.action(round % 2 ? "decrease-speed" : "increase-speed");
        ASSERT_TRUE(program.wait_for_more(kSpeed, speeds)) << program.log_tail();
        ASSERT_TRUE(program.wait_for_more(kSeekDone, seeks_before_speed)) << "no seek done after the speed change\n"
                                                                          << program.log_tail();

        const int playing = program.count(kPlaying);
        program.action("toggle-play-pause");
        ASSERT_TRUE(program.wait_for_more(kPlaying, playing)) << program.log_tail();
        // The position reported twice more: it moves (the play library reports only changes).
        const int positions = program.count(kPosition);
        ASSERT_TRUE(program.wait_for_more(kPosition, positions + 1)) << "the position stands still\n"
                                                                     << program.log_tail();
    }
    EXPECT_EQ(program.log().find("Cannot set audio stream"), std::string::npos);

    const auto start = Clock::now();
    program.quit();
    const std::optional<int> status = program.wait_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the quit did not end the program\n" << program.log();
    EXPECT_EQ(*status, 0);
    // At once: well inside the bound after which a quit stops waiting for the player.
    EXPECT_LT(Clock::now() - start, 2500ms);
    EXPECT_EQ(program.log().find(kOverdue), std::string::npos);
}

// What each step of a switch sequence does, and what it waits for.
enum class Step {
    Pause,         // toggle to Paused and wait until the player is there
    Play,          // toggle to Playing and wait until the player is there
    SwitchTrack,   // choose the second audio track
    Run,           // about two seconds of playback (eight position reports)
    Faster,        // one speed step up, a flushing seek in the player
    ClickSeekBar,  // a real click on the seek bar
    FrameStep,     // one frame on, while paused
};

// Files with one video and two audio streams; a ZYR recording sends two video streams through
// the compositor.
enum class Media { Opus, Vorbis, ZyrRecording };

struct SwitchCase {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

fs::path two_tracks_of(Media media, const zyr_test::TempDir& dir) {
    switch (media) {
        case Media::Vorbis: return two_tracks();
        case Media::Opus:
            return zyr_test::media::generated(
                "two_opus_tracks_16s.mkv",
                "matroskamux name=mux ! filesink location={out} "
                "videotestsrc num-buffers=400 ! video/x-raw,format=I420,width=160,height=120,framerate=25/1 ! x264enc "
                "! h264parse ! mux. "
                "audiotestsrc num-buffers=800 samplesperbuffer=960 freq=440 ! audio/x-raw,rate=48000 ! audioconvert "
                "! opusenc ! mux. "
                "audiotestsrc num-buffers=800 samplesperbuffer=960 freq=880 ! audio/x-raw,rate=48000 ! audioconvert "
                "! opusenc ! mux.");
        case Media::ZyrRecording: {
            zyr_test::ZyrRecording recording;
            recording.video = {{64, 48, 0xffff0000, "64x48+0+0", "1"}, {64, 48, 0xff0000ff, "64x48+64+0", "1"}};
            recording.audio = {{"2"}, {"3"}};
            recording.frames = 160;
            recording.fps = 10;
            const fs::path file = dir / "recording.mkv";
            auto made = zyr_test::make_zyr_recording(file, recording);
            EXPECT_TRUE(made.ok()) << made.error().joined();
            return file;
        }
    }
    return {};
}

std::string media_name(Media media) {
    switch (media) {
        case Media::Opus: return "Opus";
        case Media::Vorbis: return "Vorbis";
        case Media::ZyrRecording: return "ZyrRecording";
    }
    return "";
}

class AudioTrackSwitch : public testing::TestWithParam<std::tuple<SwitchCase, Media>> {};

// After the switch, and whatever followed it, playback runs on.
TEST_P(AudioTrackSwitch, ThenPlaybackGoesOn) {
    const auto& [sequence, media] = GetParam();
    zyr_test::TempDir dir;
    zyr_test::Program program({two_tracks_of(media, dir).string()});
    ASSERT_TRUE(program.wait_for_more(kPlaying, 0, 60s)) << program.log();
    bool playing = true;
    for (Step step : sequence.steps) {
        switch (step) {
            case Step::Pause: {
                const int paused = program.count(kPaused);
                program.action("toggle-play-pause");
                ASSERT_TRUE(program.wait_for_more(kPaused, paused)) << "the pause was never reached\n"
                                                                    << program.log_tail();
                playing = false;
                break;
            }
            case Step::Play: {
                const int started = program.count(kPlaying);
                program.action("toggle-play-pause");
                ASSERT_TRUE(program.wait_for_more(kPlaying, started)) << program.log_tail();
                playing = true;
                break;
            }
            case Step::SwitchTrack: program.action("audio-track", "1"); break;
            case Step::Run: {
                const int positions = program.count(kPosition);
                ASSERT_TRUE(program.wait_for_more(kPosition, positions + 7)) << "the position stands still\n"
                                                                             << program.log_tail();
                break;
            }
            case Step::Faster: {
                const int speeds = program.count(kSpeed);
                const int seeks = program.count(kSeekDone);
                program.action("increase-speed");
                ASSERT_TRUE(program.wait_for_more(kSpeed, speeds)) << program.log_tail();
                ASSERT_TRUE(program.wait_for_more(kSeekDone, seeks)) << "no seek done after the speed change\n"
                                                                     << program.log_tail();
                break;
            }
            case Step::ClickSeekBar: {
                const int seeks = program.count(kSeekDone);
                click_seek_bar();
                ASSERT_TRUE(program.wait_for_more(kSeekDone, seeks)) << "no seek done after the click\n"
                                                                     << program.log_tail();
                break;
            }
            case Step::FrameStep: {
                // The step passes through Buffering back to Paused; a play/pause
                // pressed before it is back would pause.
                const int paused = program.count(kPaused);
                program.action("next-frame");
                ASSERT_TRUE(program.wait_for_more(kPaused, paused)) << "the frame step never ended\n"
                                                                    << program.log_tail();
                break;
            }
        }
    }
    if (!playing) {
        const int started = program.count(kPlaying);
        program.action("toggle-play-pause");
        ASSERT_TRUE(program.wait_for_more(kPlaying, started)) << program.log_tail();
    }
    // A frozen pipeline reports no position at all: the play library reports only changes.
    const int positions = program.count(kPosition);
    EXPECT_TRUE(program.wait_for_more(kPosition, positions + 3, 15s)) << "playback froze\n" << program.log_tail();
    EXPECT_EQ(program.log().find("Cannot set audio stream"), std::string::npos);
}

using enum Step;
INSTANTIATE_TEST_SUITE_P(
    Sequences, AudioTrackSwitch,
    testing::Combine(testing::Values(SwitchCase{"WhilePlayingThenFaster", {SwitchTrack, Run, Faster}},
                                     // The switch asked while paused is made when playback runs again.
                                     SwitchCase{"WhilePausedThenFaster", {Pause, SwitchTrack, Play, Run, Faster}},
                                     SwitchCase{"WhilePlayingThenSeekBarClick", {SwitchTrack, Run, ClickSeekBar}},
                                     SwitchCase{"WhilePausedThenPauseAndFrameStep",
                                                {Pause, SwitchTrack, Play, Run, Pause, FrameStep}}),
                     testing::Values(Media::Opus, Media::Vorbis, Media::ZyrRecording)),
    [](const testing::TestParamInfo<std::tuple<SwitchCase, Media>>& info) {
        return std::get<0>(info.param).name + "_" + media_name(std::get<1>(info.param));
    });

// A quit early in a long start, while the command line is still being added
// in batches: as soon as the program answers (the player may still be getting
// ready, and the window closes at once), or once the first file is set (the
// quit waits for its stop). The first file must not start behind the closing
// window, no further batch may hold the quit, and the program ends.
TEST(PlaybackQuit, QuitEarlyInALongStartStartsAndAddsNothing) {
    constexpr int kFiles = 5000;
    struct Case {
        const char* what;
        const char* quit_after;  // in the log, or nothing
    };
    for (const Case& c : {Case{"as soon as it answers", nullptr}, Case{"once a file is set", "player set uri"}}) {
        SCOPED_TRACE(c.what);
        zyr_test::TempDir dir;
        std::vector<std::string> args;
        for (int i = 0; i < kFiles; ++i) {
            const fs::path link = dir / ("clip_" + std::to_string(10000 + i) + ".mkv");
            fs::create_symlink(minute_of_video(), link);
            args.push_back(link.string());
        }
        zyr_test::Program program(args);
        ASSERT_TRUE(program.wait_on_bus(60s)) << program.output();
        if (c.quit_after) {
            ASSERT_TRUE(program.wait_for_more(c.quit_after, 0, 60s)) << program.log_tail();
        }
        program.quit();
        // Well before the file could have played to its end behind a closed window.
        const std::optional<int> status = program.wait_exit(30s);
        ASSERT_TRUE(status.has_value()) << "the program ran on after the quit\n" << program.log_tail();
        EXPECT_EQ(*status, 0) << program.output();

        // Each added file has its path turned into a URI, which the trace log shows.
        constexpr const char* kAdded = "file_path(:?)";
        const std::string log = program.log();
        const auto quit = log.find("App message: Quit");
        ASSERT_NE(quit, std::string::npos) << log;
        // Right after the start most files still wait; once a file is set,
        // a loaded machine may have added them all before the quit comes.
        if (!c.quit_after) {
            ASSERT_LT(program.count(kAdded), kFiles) << "every file was added before the quit came";
        }
        EXPECT_EQ(log.find("player set uri", quit), std::string::npos) << "a file set after the quit\n"
                                                                       << log.substr(quit, 6000);
        // A file set before the quit may still reach Playing before its stop.
        if (log.rfind("player set uri", quit) == std::string::npos) {
            EXPECT_EQ(log.find(kPlaying, quit), std::string::npos) << "playing after the quit\n"
                                                                   << log.substr(quit, 6000);
        }
        // The batch the playlist had already queued when the quit reached the
        // window may go in; nothing after the playlist has taken the quit.
        const auto taken = log.find("Playlist quit: no more files are added", quit);
        ASSERT_NE(taken, std::string::npos) << "the playlist never took the quit\n" << log.substr(quit, 6000);
        EXPECT_EQ(log.find(kAdded, taken), std::string::npos) << "files added after the quit";
    }
}

// Quits the program, whose player hangs now, and checks that the quit ends
// within the one bound it gives the player's stop (3 s): a pipeline that did
// not stop then is left behind, not waited for once more.
void expect_quit_within_one_bound(zyr_test::Program& program) {
    const auto start = Clock::now();
    program.quit();
    const std::optional<int> status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the quit waited without end\n" << program.output();
    const auto took = Clock::now() - start;
    EXPECT_EQ(*status, 0) << program.output();
    // One wait: the quit's for the stop. Two in a row took 5 s and more.
    const std::string log = program.log();
    EXPECT_NE(log.find(kOverdue), std::string::npos) << log;
    EXPECT_NE(log.find("its pipeline is left behind"), std::string::npos) << log;
    EXPECT_EQ(log.find("The player's pipeline did not stop within"), std::string::npos)
        << "the end of the program waited for the hung pipeline once more\n"
        << log;
    EXPECT_LT(took, 8s);
    EXPECT_FALSE(run_directory_left(program.home()));
    EXPECT_NE(log.find("saved application state"), std::string::npos) << "the window size was not saved";
    EXPECT_TRUE(fs::exists(program.home().config_dir() / "zyr_player.json"));
}

TEST(PlaybackQuit, QuitEndsWithinItsBoundWhenThePlayerNeverStops) {
    // The stand-in audio sink outranks every real one, and never leaves PAUSED for READY.
    zyr_test::Program program({zyr_test::media::video().string()}, {{"GST_PLUGIN_PATH", ZYR_STAND_INS_DIR}});
    ASSERT_TRUE(program.wait_for_more(kPlaying, 0, 60s)) << program.log();
    expect_quit_within_one_bound(program);
    EXPECT_NE(program.output().find("stoplessaudiosink: refusing to stop"), std::string::npos)
        << "the stand-in sink was not used\n"
        << program.output();
}

// The quit comes while the player waits for the next file, which the hung
// pipeline of the file before never lets start.
TEST(PlaybackQuit, QuitWhileTheNextFileWaitsForAHungPipelineEndsWithinItsBound) {
    zyr_test::TempDir dir;
    std::vector<std::string> files;
    for (const char* name : {"held.mkv", "next.mkv"}) {
        fs::copy_file(zyr_test::media::video(), dir.path() / name);
        files.push_back((dir.path() / name).string());
    }
    zyr_test::Program program(files, {{"LD_PRELOAD", ZYR_HELD_DECODER}, {"ZYR_HOLD_DECODING_OF", "held.mkv"}});
    ASSERT_TRUE(program.wait_for_more(kPlaying, 0, 60s)) << program.log_tail();
    const auto deadline = Clock::now() + 30s;
    while (program.output().find("held-decoder: holding") == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);  // polled: the stand-in says so on the error stream
    ASSERT_NE(program.output().find("held-decoder: holding"), std::string::npos) << program.output();
    program.action("next-uri");
    ASSERT_TRUE(program.wait_for_more("player set uri file://" + files[1], 0, 30s)) << program.log_tail();
    expect_quit_within_one_bound(program);
    EXPECT_EQ(program.log().find("GStreamer did not start it"), std::string::npos) << "given up before the quit";
}

// The quit comes while the playlist's reading of a file's metadata hangs in
// GStreamer: the quit waits for it no longer than its bound, leaves it behind
// and ends as any quit does.
TEST(PlaybackQuit, QuitEndsWhileTheReadingOfAFilesMetadataHangs) {
    zyr_test::TempDir dir;
    std::vector<std::string> files;
    for (const char* name : {"first.mkv", "held.mkv"}) {
        fs::copy_file(zyr_test::media::video(), dir.path() / name);
        files.push_back((dir.path() / name).string());
    }
    zyr_test::Program program(files, {{"LD_PRELOAD", ZYR_HELD_DISCOVERY}, {"ZYR_HOLD_DISCOVERY_OF", "held.mkv"}});
    ASSERT_TRUE(program.wait_for_more(kPlaying, 0, 60s)) << program.log_tail();
    const auto deadline = Clock::now() + 30s;
    while (program.output().find("held-discovery: holding") == std::string::npos && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);  // polled: the stand-in says so on the error stream
    ASSERT_NE(program.output().find("held-discovery: holding"), std::string::npos) << program.output();

    program.quit();
    const std::optional<int> status = program.wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the quit waited for the hung metadata read\n" << program.log_tail();
    EXPECT_EQ(*status, 0) << program.output();
    const std::string log = program.log();
    EXPECT_NE(log.find("Metadata reads still running after 2000 ms are left behind: 1"), std::string::npos) << log;
    EXPECT_FALSE(run_directory_left(program.home()));
}

}  // namespace
