// Child events and their routes through the main window, with the real player
// view playing generated media under Xvfb: the time display, the error page,
// the playback actions, and events that only reach one child.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/app_harness.h"
#include "tests/support/media.h"

namespace zyr_player::app {
namespace {

using namespace testing;
namespace media = zyr_test::media;
using zyr_player_components::ui::message_dialog::MessageDialogType;

std::string label(GtkLabel* l) { return gtk_label_get_label(l); }
std::string clock(const char* text) { return std::string("<span font_desc=\"monospace\">") + text + "</span>"; }

class AppRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_app_tests();
        std::filesystem::remove(preferences_file());
    }
};

TEST_F(AppRoutingTest, PlaysAFileAndTheActionsChangeWhatPlays) {
    AppHarness h;
    const AppWidgets& w = h.model().widgets();
    ASSERT_TRUE(h.wait_for_player());
    h.send(msg::FileChooserAccept{{media::video()}});
    ASSERT_TRUE(run_until([&] { return h.model().playlist().entries().size() == 1; }));
    EXPECT_TRUE(run_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(w.drop_hint.get())); }));

    h.activate("win.toggle-play-pause");
    ASSERT_TRUE(run_until([&] { return h.model().state() == AppState::Playing; }));
    EXPECT_STREQ(gtk_button_get_icon_name(w.play_pause.get()), "pause-large");
    // The time display follows the player.
    ASSERT_TRUE(run_until([&] { return label(w.position_label.get()) == clock("0:00:01"); }));
    EXPECT_EQ(label(w.duration_label.get()), clock("0:00:03"));
    EXPECT_NEAR(gtk_adjustment_get_upper(w.seek_adjustment.get()), media::video_seconds, 0.1);
    EXPECT_GE(gtk_adjustment_get_value(w.seek_adjustment.get()), 1.0);
    EXPECT_EQ(h.model().title().rfind("ZYR Player - ", 0), 0u) << h.model().title();

    // Next frame while playing pauses instead of stepping.
    h.activate("win.next-frame");
    ASSERT_TRUE(run_until([&] { return h.model().state() == AppState::Paused; }));
    EXPECT_STREQ(gtk_button_get_icon_name(w.play_pause.get()), "play-large");

    h.send(msg::Seek{0.5});
    ASSERT_TRUE(run_until([&] { return std::abs(h.model().position() - 0.5) < 0.05; }));
    // While paused it steps and stays paused.
    h.activate("win.next-frame");
    run_for(0.5);
    EXPECT_EQ(h.model().state(), AppState::Paused);

    // Speed and volume change when the player reports them back.
    h.activate("win.increase-speed");
    ASSERT_TRUE(run_until([&] { return std::abs(h.model().speed() - 1.2) < 1e-9; }));
    h.activate("win.decrease-volume");
    ASSERT_TRUE(run_until([&] { return std::abs(h.model().volume() - 0.9) < 1e-6; })) << h.model().volume();
    EXPECT_NEAR(gtk_scale_button_get_value(w.volume_button.get()), 0.9, 1e-6);

    h.activate("win.stop");
    ASSERT_TRUE(run_until([&] { return h.model().state() == AppState::Stopped; }));
    EXPECT_EQ(h.model().title(), "ZYR Player");
    EXPECT_EQ(label(w.position_label.get()), clock("0:00:00"));
    EXPECT_FALSE(h.enabled("win.stop"));
}

TEST_F(AppRoutingTest, CorruptFileShowsTheErrorPageUntilAPlayableFileFollows) {
    AppHarness h;
    const AppWidgets& w = h.model().widgets();
    ASSERT_TRUE(h.wait_for_player());
    h.send(msg::FileChooserAccept{{media::corrupt(), media::video()}});
    ASSERT_TRUE(run_until([&] { return h.model().playlist().entries().size() == 2; }));
    h.activate("win.toggle-play-pause");
    ASSERT_TRUE(
        run_until([&] { return gtk_stack_get_visible_child(w.main_stack.get()) == GTK_WIDGET(w.error_page.get()); }));
    EXPECT_EQ(h.model().state(), AppState::Error);
    const char* description = adw_status_page_get_description(w.error_page.get());
    ASSERT_NE(description, nullptr);
    EXPECT_FALSE(std::string(description).empty());
    EXPECT_FALSE(h.enabled("win.toggle-play-pause"));
    EXPECT_TRUE(h.enabled("win.next-uri"));

    h.activate("win.next-uri");
    ASSERT_TRUE(run_until([&] { return h.model().state() == AppState::Playing; }));
    EXPECT_EQ(gtk_stack_get_visible_child(w.main_stack.get()), GTK_WIDGET(w.playback_page.get()));
}

TEST_F(AppRoutingTest, OffsetReportsReachTheirTargets) {
    AppHarness h;
    const auto& dialog = h.model().video_offsets();
    ASSERT_TRUE(h.wait_for_player());
    // The subtitle offset only reaches the dialog.
    h.child_event(child::PlayerSubtitleVideoOffsetChanged{-250'000'000});
    EXPECT_EQ(dialog.subtitle_video_offset(), -250'000'000);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(dialog.subtitle_spin_button())), "-250");
    // The audio offset also reaches the dialog.
    h.child_event(child::PlayerAudioVideoOffsetChanged{100'000'000});
    EXPECT_EQ(dialog.audio_video_offset(), 100'000'000);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(dialog.audio_spin_button())), "100");
    // A user change goes to the player, which confirms it back into the dialog.
    gtk_spin_button_set_value(dialog.audio_spin_button(), 300.0);
    ASSERT_TRUE(run_until([&] { return dialog.audio_video_offset() == 300'000'000; }));
}

TEST_F(AppRoutingTest, FailedPlayerStartIsFatalAndItsDialogQuits) {
    AppHarness h;
    h.child_event(child::PlayerInitialized{platform::Error("Cannot build the player").context("Start failed")});
    const auto& dialog = h.model().message_dialog();
    ASSERT_TRUE(run_until([&] { return !dialog.hidden(); }));
    EXPECT_EQ(dialog.type(), MessageDialogType::Fatal);
    EXPECT_STREQ(gtk_button_get_label(dialog.close_button()), "Quit");

    g_signal_emit_by_name(dialog.close_button(), "clicked");
    // QuitApp becomes Quit: stopped already, so the size is saved and the window closes.
    ASSERT_TRUE(run_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(h.window())); }));
    ASSERT_TRUE(std::filesystem::exists(preferences_file()));
}

TEST_F(AppRoutingTest, WarningTextWithAndWithoutInformativeText) {
    AppHarness h;
    struct Case {
        WarnMsg warning;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"Title", "plain", std::nullopt}, "plain"},
        {{"Title", "main", "details"}, "'main' \u2013 details"},
    };
    for (const Case& c : cases) {
        h.send(msg::Warning{c.warning});
        const auto& dialog = h.model().message_dialog();
        ASSERT_TRUE(run_until([&] { return !dialog.hidden() && dialog.title() == c.warning.title; }));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(dialog.text_buffer(), &start, &end);
        char* text = gtk_text_buffer_get_text(dialog.text_buffer(), &start, &end, FALSE);
        EXPECT_EQ(text, c.text);
        g_free(text);
        EXPECT_EQ(dialog.title(), "Title");
        EXPECT_EQ(dialog.type(), MessageDialogType::Warning);
    }
}

// A file handed to the player just before a quit, while the player has
// reported nothing of it yet and the window still counts as stopped: the
// window closes at once, and the file must not go on to play behind it.
TEST_F(AppRoutingTest, AFileHandedOutJustBeforeTheQuitDoesNotPlayBehindTheClosedWindow) {
    using zyr_player_components::player::PlaybackState;
    AppHarness h;
    ASSERT_TRUE(h.wait_for_player());
    h.queue(msg::SwitchUri{media::uri(media::video())});
    h.send(msg::Quit{});
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(h.window())));
    const auto& player = h.model().player();
    bool left_stopped = false;
    ASSERT_TRUE(run_until([&] {
        left_stopped = left_stopped || player.state() != PlaybackState::Stopped;
        return player.state() == PlaybackState::Playing || (left_stopped && player.state() == PlaybackState::Stopped);
    }));
    EXPECT_EQ(player.state(), PlaybackState::Stopped);
}

}  // namespace
}  // namespace zyr_player::app

namespace zyr_player::app {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The size is written while the window is still there, and it is the size
// start-up restores (the default size), so nothing is lost or shrinks.
TEST_F(AppRoutingTest, QuitWritesTheDefaultSizeBeforeTheWindowCloses) {
    AppHarness h;
    ASSERT_TRUE(h.wait_for_player());
    gtk_window_set_default_size(h.window(), 900, 650);
    std::string at_close;
    // Runs after the window's own close-request handler has let the close through.
    auto watch = platform::gobj::connect(h.window(), "close-request", [&](GtkWindow*) -> gboolean {
        at_close = read_file(preferences_file());
        return FALSE;
    });
    h.activate("app.quit");
    ASSERT_TRUE(run_until([&] { return !at_close.empty(); }));
    EXPECT_NE(at_close.find("\"width\": 900"), std::string::npos) << at_close;
    EXPECT_NE(at_close.find("\"height\": 650"), std::string::npos) << at_close;
}

}  // namespace
}  // namespace zyr_player::app
