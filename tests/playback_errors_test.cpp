// Files that cannot be played reach the user: the error page names the file
// and the reason, and a load that failed never keeps a stop or the quit waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gobj/ref.h"
#include "tests/app_harness.h"
#include "tests/support/media.h"
#include "tests/support/private_display.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "zyr-compositor/src/plugin.h"
#include "zyr-player-components/tests/combiner_hold.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::AppHarness;
using testing::run_until;

bool shows_error_page(const AppHarness& app) {
    return gtk_stack_get_visible_child(app.model().widgets().main_stack.get()) ==
           GTK_WIDGET(app.model().widgets().error_page.get());
}

std::string error_page_text(const AppHarness& app) {
    const char* description = adw_status_page_get_description(app.model().widgets().error_page.get());
    return description ? description : "";
}

struct OpenFailure {
    const char* name;
    // Makes the file to open in `dir`; returns its path.
    std::function<fs::path(const fs::path& dir)> make;
    const char* cause;
    // Root opens any file: the case runs as an ordinary user.
    bool unprivileged = false;
};

class FileThatCannotBeOpened : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(FileThatCannotBeOpened, ShowsTheErrorPageNamingTheFileAndTheCause) {
    if (GetParam().unprivileged) {
        if (zyr_test::reran_unprivileged()) return;
        // The shared X server admits only its own user: this user gets one of its own.
        zyr_test::use_private_display();
    }
    zyr_test::TempDir dir;
    const fs::path file = GetParam().make(dir.path());
    AppHarness app;
    ASSERT_TRUE(app.wait_for_player());
    app.send(msg::FileChooserAccept{{file}});
    app.activate("win.toggle-play-pause");
    ASSERT_TRUE(run_until([&] { return shows_error_page(app); }, 30)) << "no error page for " << file;
    const std::string text = error_page_text(app);
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    EXPECT_NE(text.find(GetParam().cause), std::string::npos) << text;

    // The failed load holds nothing up: a stop ends at once.
    app.activate("win.stop");
    EXPECT_TRUE(run_until([&] { return app.model().state() == AppState::Stopped; }, 5));
}

INSTANTIATE_TEST_SUITE_P(Table, FileThatCannotBeOpened,
                         ::testing::Values(OpenFailure{"Directory",
                                                       [](const fs::path& dir) {
                                                           fs::create_directory(dir / "clips.mkv");
                                                           return dir / "clips.mkv";
                                                       },
                                                       "is a directory"},
                                           OpenFailure{"Missing", [](const fs::path& dir) { return dir / "gone.mkv"; },
                                                       "No such file"},
                                           OpenFailure{"Unreadable",
                                                       [](const fs::path& dir) {
                                                           const fs::path file = dir / "secret.mkv";
                                                           fs::copy_file(zyr_test::media::video(), file);
                                                           fs::permissions(file, fs::perms::none);
                                                           return file;
                                                       },
                                                       "Permission denied", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// 2 s of 8192 x 8192 H.264 at 10 frames a second: larger than any screen, so
// every stage after the decoder works with pictures of 100 MB.
fs::path huge_video() {
    return zyr_test::media::generated(
        "huge_8192.mkv",
        "videotestsrc num-buffers=20 pattern=black ! video/x-raw,format=I420,width=8192,height=8192,framerate=10/1 "
        "! x264enc speed-preset=ultrafast bitrate=64 key-int-max=20 ! h264parse ! matroskamux "
        "! filesink location={out}");
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HugeVideo, PlaysOrShowsWhyAndStopAndQuitEndAtOnce) {
    const fs::path file = huge_video();
    zyr_test::Program program({file.string()});
    // Either it plays, or the error page says which file failed.
    ASSERT_TRUE(program.wait_for_log(
        [](const std::string& log) { return contains(log, "to Playing") || contains(log, "Internal player error"); },
        120s))
        << program.log();
    const std::string log = program.log();
    if (contains(log, "Internal player error")) {
        const std::string error = log.substr(log.find("Internal player error"));
        EXPECT_TRUE(contains(error, file.string())) << error;
    }

    // A stop waits for the decoder to finish the picture under way, which for
    // one of these takes seconds on a busy machine; it must come all the same.
    program.action("stop");
    EXPECT_TRUE(program.wait_for_log([](const std::string& log) { return contains(log, "to Stopped"); }, 15s))
        << program.log();
    const auto start = Clock::now();
    program.quit();
    const std::optional<int> status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the quit did not end the program\n" << program.log();
    EXPECT_EQ(*status, 0);
    // Well inside the quit's own bound (3 s), after which it stops waiting for the player.
    EXPECT_LT(Clock::now() - start, 2500ms) << program.log();
    EXPECT_FALSE(contains(program.log(), "The player did not confirm the stop")) << program.log();
}

// Waits until the program says `text` on its error stream, as the stand-ins do.
bool says(const zyr_test::Program& program, const std::string& text) {
    const auto deadline = Clock::now() + 30s;
    while (!contains(program.output(), text) && Clock::now() < deadline)
        std::this_thread::sleep_for(50ms);  // polled: the stand-in says so on the error stream
    return contains(program.output(), text);
}

// Waits until `file` is handed to the engine and plays after that. Both the
// engine and the window log each state, so counting "to Playing" lines would
// race with the second of the pair.
bool plays(const zyr_test::Program& program, const std::string& file, std::chrono::milliseconds limit) {
    return program.wait_for_log(
        [&](const std::string& log) {
            const std::size_t at = log.find("player set uri file://" + file);
            return at != std::string::npos && log.find("to Playing", at) != std::string::npos;
        },
        limit);
}

// The first line of the player's error report in the log, "" when there is none.
std::string first_error_line(const std::string& log) {
    const std::size_t at = log.find("Internal player error");
    if (at == std::string::npos) return "";
    return log.substr(at, log.find('\n', at) - at);
}

// A file whose video decoding hangs for good (a hung hardware decoder, a
// GStreamer deadlock) holds its pipeline: the engine never stops it to start
// the next file. After the engine's bound the file that hung is named, not the
// next one, which plays on a new engine; and so does the file after it.
TEST(HungDecoder, TheHungFileIsNamedAndTheNextPlays) {
    zyr_test::TempDir dir;
    std::vector<std::string> files;
    for (const char* name : {"held.mkv", "good.mkv", "after.mkv"}) {
        fs::copy_file(zyr_test::media::video(), dir.path() / name);
        files.push_back((dir.path() / name).string());
    }
    zyr_test::Program program(files, {{"LD_PRELOAD", ZYR_HELD_DECODER}, {"ZYR_HOLD_DECODING_OF", "held.mkv"}});
    ASSERT_TRUE(program.wait_for_more("to Playing", 0, 60s)) << program.log_tail();
    ASSERT_TRUE(says(program, "held-decoder: holding")) << program.output();

    program.action("next-uri");
    ASSERT_TRUE(program.wait_for_log(
        [](const std::string& log) { return contains(log, "GStreamer did not stop it within 20 s"); }, 60s))
        << program.log_tail();
    const std::string report = first_error_line(program.log());
    EXPECT_TRUE(contains(report, "Cannot stop '" + files[0] + "'")) << report;
    EXPECT_TRUE(plays(program, files[1], 30s)) << "the file asked never plays\n" << program.log_tail();
    EXPECT_FALSE(contains(program.log(), "Cannot play")) << program.log_tail();

    program.action("next-uri");
    EXPECT_TRUE(plays(program, files[2], 30s)) << "the file after it never plays\n" << program.log_tail();
    EXPECT_FALSE(contains(program.log(), "already has parent")) << program.log_tail();

    // The hung pipeline is left behind; the quit does not wait for it.
    program.quit();
    const std::optional<int> status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the quit did not end the program\n" << program.log_tail();
    EXPECT_EQ(*status, 0);
}

// A decoder that hangs before the file's first picture: the play library says
// Buffering and nothing more. The file is given up after the engine's bound
// and named, and the next file plays.
TEST(HungDecoder, AFileHeldBeforeItsFirstPictureIsGivenUpAndTheNextPlays) {
    zyr_test::TempDir dir;
    std::vector<std::string> files;
    for (const char* name : {"first.mkv", "held.mkv", "next.mkv"}) {
        fs::copy_file(zyr_test::media::video(), dir.path() / name);
        files.push_back((dir.path() / name).string());
    }
    zyr_test::Program program(
        files, {{"LD_PRELOAD", ZYR_HELD_DECODER}, {"ZYR_HOLD_DECODING_OF", "held.mkv"}, {"ZYR_HOLD_DECODING_AT", "1"}});
    ASSERT_TRUE(program.wait_for_more("to Playing", 0, 60s)) << program.log_tail();
    program.action("next-uri");
    ASSERT_TRUE(says(program, "held-decoder: holding")) << program.output();
    ASSERT_TRUE(program.wait_for_log(
        [](const std::string& log) { return contains(log, "GStreamer did not start it within 20 s"); }, 60s))
        << "the held file was never given up\n"
        << program.log_tail();
    const std::string report = first_error_line(program.log());
    EXPECT_TRUE(contains(report, "Cannot play '" + files[1] + "'")) << report;
    EXPECT_FALSE(plays(program, files[1], 0s)) << program.log_tail();

    program.action("next-uri");
    EXPECT_TRUE(plays(program, files[2], 30s)) << "the next file never plays\n" << program.log_tail();
    // No quit here: the stand-in holds the playlist's reading of the held
    // file's metadata as well, which is the quit's own case.
}

// A frame step while the stop of a paused file hangs in GStreamer (the
// stand-in audio sink never leaves PAUSED): sent to the pipeline from the main
// thread it would wait for the pipeline's state lock for good. The window
// keeps answering, and the stop is given up within the engine's bound.
TEST(HungStop, AFrameStepWhileTheStopOfAPausedFileHangsLeavesTheWindowAnswering) {
    const std::string file = zyr_test::media::video().string();
    zyr_test::Program program({file}, {{"GST_PLUGIN_PATH", ZYR_STAND_INS_DIR}});
    ASSERT_TRUE(program.wait_for_more("to Playing", 0, 60s)) << program.log_tail();
    program.action("toggle-play-pause");
    ASSERT_TRUE(program.wait_for_more("to Paused", 0, 30s)) << program.log_tail();
    const int stopped = program.count("to Stopped");
    program.action("stop");
    ASSERT_TRUE(says(program, "stoplessaudiosink: refusing to stop")) << program.output();

    program.action("next-frame");
    program.action("dump-pipeline");
    EXPECT_TRUE(program.wait_on_bus(10s)) << "the window stopped answering\n" << program.log_tail();
    ASSERT_TRUE(program.wait_for_log(
        [](const std::string& log) { return contains(log, "GStreamer did not stop it within 20 s"); }, 60s))
        << "the stop was never given up\n"
        << program.log_tail();
    EXPECT_TRUE(contains(first_error_line(program.log()), "Cannot stop '" + file + "'")) << program.log_tail();
    EXPECT_TRUE(program.wait_for_more("to Stopped", stopped, 10s)) << program.log_tail();
    EXPECT_TRUE(program.wait_on_bus(10s)) << "the window stopped answering\n" << program.log_tail();

    program.quit();
    const std::optional<int> status = program.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the quit did not end the program\n" << program.log_tail();
    EXPECT_EQ(*status, 0);
}

// The window while the player waits for an engine whose pipeline hangs (its
// video combiner's streaming thread held for good, so the file that plays
// never stops) and gives it up after a short bound: nothing that would reach
// the hung pipeline is offered, what the user asks meanwhile is carried out,
// the error names the file whose stop hung and no other file's time is shown,
// and the window stays usable.
struct HangCase {
    const char* name;
    // The wait begins with a row activated while the first file plays; otherwise with next.
    bool begins_with_row;
    std::function<void(AppHarness&)> meanwhile;
    AppState ends_in;
    // Then, when the window did not end playing: what the user does next.
    const char* then;
    // The playlist position of the file that plays at the end.
    std::size_t plays;
};

void activate_row(AppHarness& app, int position) {
    GtkListBox* list = app.model().playlist().list_box();
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, position);
    ASSERT_NE(row, nullptr);
    g_signal_emit_by_name(list, "row-activated", row);
    AppHarness::settle();
}

std::string label_text(const Ref<GtkLabel>& label) { return gtk_label_get_text(label.get()); }

class WhileTheEngineHangs : public ::testing::TestWithParam<HangCase> {};

TEST_P(WhileTheEngineHangs, TheWindowNamesTheHungFileAndCarriesOutWhatWasAsked) {
    const HangCase& c = GetParam();
    static const bool registered = [] {
        testing::init_app_tests();
        auto status = zyr_compositor::plugin_register_static();
        EXPECT_TRUE(status.ok()) << status.error().joined();
        return true;
    }();
    (void)registered;
    zyr_test::TempDir dir;
    std::vector<fs::path> files;
    for (const char* name : {"first.mkv", "second.mkv", "third.mkv", "fourth.mkv"}) {
        fs::copy_file(zyr_test::media::video(), dir.path() / name);
        files.push_back(dir.path() / name);
    }
    AppHarness app(AppInit{{}, Ref<GstElementFactory>::take(gst_element_factory_find("zyrcompositor")), 3000ms});
    ASSERT_TRUE(app.wait_for_player());
    app.send(msg::FileChooserAccept{files});
    app.activate("win.toggle-play-pause");
    ASSERT_TRUE(run_until([&] { return app.model().state() == AppState::Playing && app.model().position() > 0; }));
    const auto* hung_engine = app.model().player().engine();
    zyr_player_components::testing::CombinerHold hold(*hung_engine);
    ASSERT_TRUE(hold.hold());

    if (c.begins_with_row)
        activate_row(app, 1);
    else
        app.activate("win.next-uri");
    // Until the file starts, the window says what it waits for, and shows no time of the file before.
    GtkWidget* notice = app.model().player().notice();
    EXPECT_TRUE(gtk_widget_get_visible(notice));
    EXPECT_NE(std::string(gtk_label_get_text(app.model().player().notice_label())).find("first.mkv"),
              std::string::npos);
    EXPECT_FALSE(app.enabled("win.next-frame"));
    EXPECT_FALSE(app.enabled("win.dump-pipeline"));
    EXPECT_EQ(label_text(app.model().widgets().position_label), "0:00:00");
    EXPECT_EQ(label_text(app.model().widgets().duration_label), "0:00:00");

    c.meanwhile(app);
    ASSERT_TRUE(run_until([&] { return app.model().player().engine() != hung_engine; }, 20))
        << "the hung engine was never given up";
    ASSERT_TRUE(run_until([&] { return app.model().state() == c.ends_in; }, 20));
    EXPECT_TRUE(run_until([&] { return contains(error_page_text(app), "GStreamer did not stop it within 3 s"); }, 5))
        << error_page_text(app);
    // The page's text is markup: the quotes are escaped.
    const std::string error = error_page_text(app);
    EXPECT_TRUE(contains(error, "Cannot stop &apos;" + files[0].string() + "&apos;")) << error;
    EXPECT_FALSE(contains(error, "Cannot play")) << error;
    EXPECT_FALSE(gtk_widget_get_visible(notice));
    if (c.ends_in != AppState::Playing) {
        EXPECT_TRUE(shows_error_page(app));
        EXPECT_EQ(label_text(app.model().widgets().position_label), "0:00:00");
        EXPECT_EQ(label_text(app.model().widgets().duration_label), "0:00:00");
        ASSERT_TRUE(app.enabled(c.then)) << c.then;
        app.activate(c.then);
    }

    ASSERT_TRUE(run_until([&] { return app.model().state() == AppState::Playing && app.model().position() > 0; }))
        << "nothing plays after the give-up";
    EXPECT_FALSE(shows_error_page(app));
    const auto& playlist = app.model().playlist();
    ASSERT_TRUE(playlist.active().has_value());
    EXPECT_EQ(playlist.find(*playlist.active())->uri, zyr_test::media::uri(files.at(c.plays)));
    platform::gobj::OwnedString playing(gst_play_get_uri(app.model().player().engine()->play_object()));
    EXPECT_EQ(std::string(playing.get()), zyr_test::media::uri(files.at(c.plays)));
    EXPECT_TRUE(hold.held()) << "the hang ended before the test";
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhileTheEngineHangs,
    ::testing::Values(
        // The file asked plays on the new engine.
        HangCase{"NothingAsked", false, [](AppHarness&) {}, AppState::Playing, nullptr, 1},
        HangCase{"Stop", false, [](AppHarness& app) { app.activate("win.stop"); }, AppState::Stopped,
                 "win.toggle-play-pause", 0},
        HangCase{"RowActivated", false, [](AppHarness& app) { activate_row(app, 2); }, AppState::Playing, nullptr, 2},
        // Switching by a row leaves next enabled: the next asked meanwhile is carried out after the give-up.
        HangCase{"NextAfterARow", true, [](AppHarness& app) { app.activate("win.next-uri"); }, AppState::Playing,
                 nullptr, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zyr_player::app
