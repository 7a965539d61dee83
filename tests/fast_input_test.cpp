// Playback under fast input: a quit that comes while the next file is starting
// still ends the real program, and a burst of next/previous in the window
// never leaves an error page over a file that plays.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/app_harness.h"
#include "tests/support/captured_log.h"
#include "tests/support/media.h"
#include "tests/support/program.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_recording.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;
namespace media = zyr_test::media;

// `count` files under `dir`, alternately with video and audio and with audio alone.
std::vector<fs::path> playlist_files(const fs::path& dir, int count) {
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const fs::path source = i % 2 ? media::audio_only() : media::video();
        const fs::path file = dir / ("file_" + std::to_string(i) + source.extension().string());
        fs::copy_file(source, file, fs::copy_options::overwrite_existing);
        files.push_back(file);
    }
    return files;
}

struct QuitTry {
    bool playing = false;
    bool exited = false;  // on its own, before it was killed
    int status = -1;
    double seconds = 0.0;  // from the quit request to the end of the process
    std::string output;
};

// Starts the real program with `files`, waits until the first plays, then sends
// next-uri and at once quit over D-Bus, as a desktop's remote control does.
// With `when_paused`, the quit waits until the log shows the next file paused
// on its way to Playing: the moment a late Playing used to cancel the stop.
QuitTry next_then_quit(const zyr_test::XdgHome& home, const std::vector<fs::path>& files, bool when_paused) {
    const fs::path log_dir = home.data_dir() / "log";
    fs::remove_all(log_dir);
    std::string args;
    for (const fs::path& file : files) args += " '" + file.string() + "'";
    const std::string script =
        "'" + zyr_test::binary_path().string() + "'" + args +
        " & pid=$!\n"
        "for i in $(seq 600); do\n"
        "  log=$(ls -t '" +
        log_dir.string() +
        "'/zyr_player_*.log 2>/dev/null | head -n1)\n"
        "  if [ -n \"$log\" ] && grep -Eq -- 'to Playing' \"$log\"; then echo playing; break; fi\n"
        "  sleep 0.05\n"
        "done\n"
        "for i in $(seq 200); do\n"
        "  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus"
        " --method org.freedesktop.DBus.NameHasOwner com.velmora.ZyrPlayer | grep -q true && break\n"
        "  sleep 0.05\n"
        "done\n"
        "before=$(grep -c -- 'to Paused' \"$log\")\n"
        // next-uri is the window's action: the window exports its actions on a path of its own.
        "gdbus call --session --dest com.velmora.ZyrPlayer --object-path /com/velmora/ZyrPlayer/window/1"
        " --method org.gtk.Actions.Activate next-uri '[]' '{}' >/dev/null && echo switched\n" +
        std::string(when_paused
                        ? "for i in $(seq 4000); do [ $(grep -c -- 'to Paused' \"$log\") -gt $before ] && break; done\n"
                        : "") +
        "start=$(date +%s%N)\n"
        "gapplication action com.velmora.ZyrPlayer quit\n"
        // Generous: the fault is a quit that never completes, not a slow one.
        "for i in $(seq 400); do kill -0 $pid 2>/dev/null || break; sleep 0.025; done\n"
        "end=$(date +%s%N)\n"
        "if kill -0 $pid 2>/dev/null; then echo lost; kill -KILL $pid; else echo exited; fi\n"
        "wait $pid\n"
        "echo \"status=$? ms=$(( (end - start) / 1000000 ))\"\n";
    zyr_test::SessionBus bus;
    const auto result =
        zyr_test::run({"bash", "-c", script}, home.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}), 90);
    QuitTry run;
    run.output = result.out + result.err;
    run.playing = result.out.find("playing\n") != std::string::npos;
    run.exited = result.out.find("exited\n") != std::string::npos;
    std::smatch m;
    if (std::regex_search(result.out, m, std::regex("status=(\\d+) ms=(\\d+)"))) {
        run.status = std::stoi(m[1]);
        run.seconds = std::stoi(m[2]) / 1000.0;
    }
    return run;
}

TEST(FastInput, QuitRightAfterNextUriEndsTheProgramEveryTime) {
    zyr_test::TempDir dir;
    const std::vector<fs::path> files = playlist_files(dir.path(), 20);
    zyr_test::XdgHome home;
    double slowest = 0.0;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        const QuitTry run = next_then_quit(home, files, attempt % 2 == 0);
        ASSERT_TRUE(run.playing) << run.output;
        ASSERT_NE(run.output.find("switched\n"), std::string::npos) << run.output;
        EXPECT_TRUE(run.exited) << "the quit was lost\n" << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        for (const auto& entry : fs::directory_iterator(home.data_dir() / "proc"))
            EXPECT_FALSE(entry.is_directory()) << "run directory left: " << entry.path();
        slowest = std::max(slowest, run.seconds);
    }
    std::printf("slowest quit after next-uri: %.3f s\n", slowest);
}

// The targets of the audio-track submenu as it is now ("0", "1", "disable").
void menu_targets(GMenuModel* menu, std::vector<std::string>& targets) {
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        if (GVariant* target =
                g_menu_model_get_item_attribute_value(menu, i, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_STRING)) {
            targets.emplace_back(g_variant_get_string(target, nullptr));
            g_variant_unref(target);
        }
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            if (GMenuModel* child = g_menu_model_get_item_link(menu, i, link)) {
                menu_targets(child, targets);
                g_object_unref(child);
            }
        }
    }
}

bool shows_error_page(const testing::AppHarness& app) {
    return gtk_stack_get_visible_child(app.model().widgets().main_stack.get()) ==
           GTK_WIDGET(app.model().widgets().error_page.get());
}

// A press of next or previous made while a file plays reaches the window as a
// message; when a stop is handled first (the playlist ran off its end, the
// user stopped), the press finds nothing to switch from. The window must not
// wait for a switch that never comes: it stays stopped, and play starts again.
TEST(FastInput, NextOrPreviousHandledAfterTheStopLeavesTheWindowStopped) {
    testing::AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    app.send(msg::FileChooserAccept{{media::video()}});
    const std::vector<std::pair<const char*, AppMsg>> presses = {{"previous", msg::Previous{}}, {"next", msg::Next{}}};
    for (const auto& [name, press] : presses) {
        SCOPED_TRACE(name);
        app.activate("win.toggle-play-pause");
        ASSERT_TRUE(testing::run_until([&] { return app.model().state() == AppState::Playing; }));
        app.activate("win.stop");
        ASSERT_TRUE(testing::run_until([&] { return app.model().state() == AppState::Stopped; }));
        app.send(press);
        EXPECT_EQ(app_state_name(app.model().state()), app_state_name(AppState::Stopped));
        EXPECT_TRUE(app.enabled("win.toggle-play-pause"));
    }
    app.activate("win.toggle-play-pause");
    EXPECT_TRUE(testing::run_until([&] { return app.model().state() == AppState::Playing; }));
}

// The kinds of file a burst runs over: H.264/AAC in MP4, Theora in Ogg, MP3
// without video, one audio stream and two (Matroska), video without audio, and a
// ZYR recording of two video streams; so the audio-track menu changes with each switch.
std::vector<fs::path> burst_kinds(const fs::path& dir) {
    const fs::path recording = dir / "recording.mkv";
    const auto made = zyr_test::make_zyr_recording(
        recording, {.video = {{.argb = 0xffff0000, .geometry = "64x48+0+0", .source_id = "+1"},
                              {.argb = 0xff0000ff, .geometry = "64x48+64+0", .source_id = "+2"}},
                    .audio = {{.source_id = "+1"}},
                    .frames = 20});
    EXPECT_TRUE(made.ok());
    return {
        media::generated("h264_aac.mp4",
                         "mp4mux name=mux ! filesink location={out} videotestsrc num-buffers=50 ! "
                         "video/x-raw,format=I420,width=160,height=120,framerate=25/1 ! x264enc ! h264parse ! mux. "
                         "audiotestsrc num-buffers=86 ! audioconvert ! avenc_aac ! aacparse ! mux."),
        media::generated("theora.ogv",
                         "videotestsrc num-buffers=50 ! video/x-raw,width=160,height=120,framerate=25/1 ! theoraenc "
                         "! oggmux ! filesink location={out}"),
        media::generated("tone.mp3",
                         "audiotestsrc num-buffers=86 ! audioconvert ! lamemp3enc ! filesink location={out}"),
        media::video(),
        media::two_audio_streams(),
        media::generated("silent.mkv",
                         "videotestsrc num-buffers=50 ! video/x-raw,width=160,height=120,framerate=25/1 ! x264enc ! "
                         "h264parse ! matroskamux ! filesink location={out}"),
        recording,
    };
}

std::string last_lines(const std::vector<std::string>& lines, std::size_t count) {
    std::string out;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

TEST(FastInput, BurstOfNextAndPreviousNeverLeavesAnErrorPageOverAPlayingFile) {
    auto& log = zyr_test::CapturedLog::install();
    zyr_test::TempDir dir;
    const std::vector<fs::path> kinds = burst_kinds(dir.path());
    testing::AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    // The same few files many times over: a URI comes back within the burst, and
    // what was chosen for its earlier load must not reach its later one.
    std::vector<fs::path> files;
    for (int i = 0; i < 4; ++i) files.insert(files.end(), kinds.begin(), kinds.end());
    app.send(msg::FileChooserAccept{files});
    app.activate("win.toggle-play-pause");
    ASSERT_TRUE(testing::run_until([&] { return app.model().state() == AppState::Playing; }));
    log.take();

    // Actions arrive between two turns of the main loop, as D-Bus calls do; the
    // player meanwhile works on its own thread.
    std::mt19937 random(15);
    int false_pages = 0;
    for (int action = 0; action < 200; ++action) {
        // Now and then a track from the audio-track submenu as it stands, as a user picks one.
        std::vector<std::string> tracks;
        menu_targets(G_MENU_MODEL(app.model().audio_track_menu()), tracks);
        const unsigned pick = random() % 3;
        // In any state: a track chosen while a file is paused or starting waits until it plays.
        if (pick == 2 && !tracks.empty())
            g_action_activate(app.action("win.audio-track"),
                              g_variant_new_string(tracks[random() % tracks.size()].c_str()));
        else
            g_action_activate(app.action(pick ? "win.next-uri" : "win.prev-uri"), nullptr);
        for (int turn = 0; turn < 1 + static_cast<int>(random() % 20); ++turn) g_main_context_iteration(nullptr, FALSE);
        if (app.model().state() == AppState::Playing && shows_error_page(app)) ++false_pages;
    }
    // Until the burst has settled: the last switch plays its file (or the
    // playlist has run off its end), and nothing covers what plays.
    ASSERT_TRUE(testing::run_until([&] {
        if (app.model().state() == AppState::Playing && shows_error_page(app)) ++false_pages;
        return app.model().state() == AppState::Playing || app.model().state() == AppState::Stopped;
    })) << "still "
        << app_state_name(app.model().state()) << "; the last changes of state:\n"
        << last_lines(log.matching("playback state changed"), 8) << "warnings and errors:\n"
        << last_lines(log.matching("Internal player"), 8) << "the last messages to the window:\n"
        << last_lines(log.matching("App message"), 8);
    testing::run_for(0.5);
    if (app.model().state() == AppState::Playing) {
        EXPECT_FALSE(shows_error_page(app));
    }
    EXPECT_EQ(false_pages, 0);
    const auto errors = log.matching("Internal player error");
    EXPECT_TRUE(errors.empty()) << errors.size() << " errors, the first: " << (errors.empty() ? "" : errors.front());
    EXPECT_TRUE(log.matching("Cannot set audio stream").empty());
}

}  // namespace
}  // namespace zyr_player::app
