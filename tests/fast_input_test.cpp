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
QuitTry next_then_quit(const zyr_test::XdgHome& home, const std::vector<fs::path>& files) {
    const fs::path log_dir = home.data_dir() / "log";
    fs::remove_all(log_dir);
    std::string args;
    for (const fs::path& file : files) args += " '" + file.string() + "'";
    const std::string script =
        "'" + zyr_test::binary_path().string() + "'" + args +
        " & pid=$!\n"
        "for i in $(seq 600); do\n"
        "  log=$(ls -t '" + log_dir.string() + "'/zyr_player_*.log 2>/dev/null | head -n1)\n"
        "  if [ -n \"$log\" ] && grep -Eq -- 'to Playing' \"$log\"; then echo playing; break; fi\n"
        "  sleep 0.05\n"
        "done\n"
        "for i in $(seq 200); do\n"
        "  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus"
        " --method org.freedesktop.DBus.NameHasOwner com.velmora.ZyrPlayer | grep -q true && break\n"
        "  sleep 0.05\n"
        "done\n"
        "gapplication action com.velmora.ZyrPlayer next-uri\n"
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
        const QuitTry run = next_then_quit(home, files);
        ASSERT_TRUE(run.playing) << run.output;
        EXPECT_TRUE(run.exited) << "the quit was lost\n" << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        for (const auto& entry : fs::directory_iterator(home.data_dir() / "proc"))
            EXPECT_FALSE(entry.is_directory()) << "run directory left: " << entry.path();
        slowest = std::max(slowest, run.seconds);
    }
    std::printf("slowest quit after next-uri: %.3f s\n", slowest);
}

bool shows_error_page(const testing::AppHarness& app) {
    return gtk_stack_get_visible_child(app.model().widgets().main_stack.get()) ==
           GTK_WIDGET(app.model().widgets().error_page.get());
}

TEST(FastInput, BurstOfNextAndPreviousNeverLeavesAnErrorPageOverAPlayingFile) {
    auto& log = zyr_test::CapturedLog::install();
    testing::AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    // Files with one, two and no audio streams, so the audio-track menu changes with each switch.
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i)
        for (const fs::path& file : {media::video(), media::audio_only(), media::two_audio_streams()})
            files.push_back(file);
    app.send(msg::FileChooserAccept{files});
    app.activate("win.toggle-play-pause");
    ASSERT_TRUE(testing::run_until([&] { return app.model().state() == AppState::Playing; }));
    log.take();

    // Actions arrive between two turns of the main loop, as D-Bus calls do; the
    // player meanwhile works on its own thread.
    std::mt19937 random(15);
    int false_pages = 0;
    for (int action = 0; action < 200; ++action) {
        g_action_activate(app.action(random() % 2 ? "win.next-uri" : "win.prev-uri"), nullptr);
        for (int turn = 0; turn < 1 + static_cast<int>(random() % 20); ++turn) g_main_context_iteration(nullptr, FALSE);
        if (app.model().state() == AppState::Playing && shows_error_page(app)) ++false_pages;
    }
    // Until the burst has settled: the last switch plays its file (or the
    // playlist has run off its end), and nothing covers what plays.
    ASSERT_TRUE(testing::run_until([&] {
        if (app.model().state() == AppState::Playing && shows_error_page(app)) ++false_pages;
        return app.model().state() == AppState::Playing || app.model().state() == AppState::Stopped;
    }));
    testing::run_for(0.5);
    if (app.model().state() == AppState::Playing) {
        EXPECT_FALSE(shows_error_page(app));
    }
    EXPECT_EQ(false_pages, 0);
    EXPECT_EQ(log.matching("Internal player error"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zyr_player::app
