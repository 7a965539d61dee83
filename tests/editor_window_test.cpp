// The clip editor in the real main window: three chained recordings in the
// playlist, the points set by the window's actions at playback positions, the
// number fields and the dragged overlay following each other, and a render
// through the save dialog and the rendering dialog to a file that plays. The
// pointer and the keyboard are the real ones (xdotool), on an X server of the
// test's own; the H.265 encoder is the stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/editor_window_driver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_chain.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;
using application::editor::Point;
using application::editor::Rectangle;
using testing::camera_recordings;
using testing::make_chain;
using testing::run_until;
using testing::window_id;
using zyr_test::xdotool;

struct Media {
    zyr_test::TempDir dir;
    std::vector<fs::path> short_chain;
    std::vector<fs::path> long_chain;
    std::vector<fs::path> broken_chain;
    Media() {
        short_chain = make_chain(dir.path(), camera_recordings(30), "short");
        long_chain = make_chain(dir.path(), camera_recordings(300), "long");
        auto broken = camera_recordings(30);
        broken[2].previous_uuid = "ffffffff-0000-4000-8000-000000000009";
        broken_chain = make_chain(dir.path(), broken, "broken");
    }
};

class EditorWindow : public testing::EditorWindowFixture {
protected:
    static void SetUpTestSuite() {
        testing::init_editor_window_tests();
        media_ = new Media;
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    static Media* media_;
};

Media* EditorWindow::media_ = nullptr;

TEST_F(EditorWindow, CutsAndCropsAStretchOfChainedRecordingsIntoAFileThatPlays) {
    ASSERT_NO_FATAL_FAILURE(prepare_edit(media_->short_chain));
    const auto& entries = h().model().playlist().entries();

    // Shown, the panel and the overlay; the points where playback was.
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(editor().start_button())));
    ASSERT_TRUE(editor().start_point() && editor().end_point());
    EXPECT_TRUE(editor().start_point()->index == entries.index(0));
    EXPECT_NEAR(editor().start_point()->time, 1.0, 0.05);
    EXPECT_TRUE(editor().end_point()->index == entries.index(2));
    EXPECT_NEAR(editor().end_point()->time, 2.0, 0.05);
    EXPECT_EQ(std::string(gtk_label_get_text(editor().start_file_label())), "1");
    EXPECT_EQ(std::string(gtk_label_get_text(editor().end_time_label())), "0:00:02.000000000");
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(editor().start_button())));

    // Fields to overlay: typed numbers move and size the cut on the video.
    type_into(editor().x_field(), "40");
    type_into(editor().y_field(), "20");
    type_into(editor().width_field(), "100");
    type_into(editor().height_field(), "60");
    ASSERT_TRUE(run_until(
        [&] {
            return edit_rect() == Rectangle({40, 20}, {140, 80});
        },
        10))
        << edit_rect().min.x << "," << edit_rect().min.y << " " << edit_rect().max.x << "," << edit_rect().max.y;

    // Overlay to fields: the move handle dragged by the pointer.
    Rectangle move_handle;
    double scale = 0;
    {
        auto& shared = *h().model().editor_overlay().state();
        std::lock_guard lock(shared.mutex);
        move_handle = shared.state.handle_rects()[8];
        scale = shared.state.scale();
    }
    ASSERT_GT(scale, 0.0);
    const Point centre{(move_handle.min.x + move_handle.max.x) / 2, (move_handle.min.y + move_handle.max.y) / 2};
    move_to(area(), centre);
    xdotool({"mousedown", "1"});
    h().settle();
    move_to(area(), {centre.x + 20 * scale, centre.y + 10 * scale});
    xdotool({"mouseup", "1"});
    h().settle();
    ASSERT_TRUE(run_until([&] { return std::abs(editor().x().value - 60) < 1.0; }, 10)) << editor().x().value;
    EXPECT_NEAR(editor().y().value, 30, 1.0);
    EXPECT_NEAR(editor().width().value, 100, 1e-9);
    EXPECT_NEAR(gtk_spin_button_get_value(editor().x_field()), editor().x().value, 1e-9);
    const Rectangle cut = edit_rect();
    EXPECT_NEAR(cut.min.x, editor().x().value, 1e-9);

    // Start: playback stops, the save dialog asks, the render runs to its end.
    // Every title the dialog is given is kept: a short render's last progress
    // and its end can be handled in one turn of the main loop, between two looks.
    std::set<std::string> titles;
    auto title_set = platform::gobj::connect(rendering().window(), "notify::title", [&](GtkWindow* w, GParamSpec*) {
        titles.insert(gtk_window_get_title(w));
    });
    const fs::path destination = out_.path() / "clip.mkv";
    ASSERT_NO_FATAL_FAILURE(start_into(destination));
    namespace state = ui::editor::rendering_dialog::rendering_state;
    ASSERT_TRUE(run_until([&] { return editor().busy(); }, 30));
    // The job ends, and the dialog has heard of it.
    ASSERT_TRUE(run_until(
        [&] { return !editor().busy() && std::holds_alternative<state::Finished>(rendering().state()); }, 120));
    EXPECT_EQ(std::string(gtk_window_get_title(rendering().window())), "Rendering - complete");
    EXPECT_EQ(titles.count("Rendering - Extract streams..."), 1u);
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](const std::string& t) { return t.starts_with("Rendering - completed "); }));
    EXPECT_EQ(std::string(gtk_progress_bar_get_text(rendering().progress_bar())), "Completed");
    EXPECT_FALSE(editor().busy());
    EXPECT_TRUE(h().model().preferences().autoPlay);
    EXPECT_TRUE(h().model().message_dialog().hidden());
    ASSERT_TRUE(fs::exists(destination));
    g_signal_emit_by_name(rendering().button(), "clicked");
    h().settle();

    // The clip plays in the player: 1 s of the first file, all of the second, 2 s of the third.
    EXPECT_NEAR(played_duration(destination), 2.0 + 3.0 + 2.0, 0.3);

    // For a look by eye: the window with the editor and its overlay.
    if (const char* shot = g_getenv("ZYR_EDITOR_SCREENSHOT")) {
        h().send(msg::EditorShow{true});
        run_until([&] { return gtk_widget_get_mapped(area()); });
        h().settle();
        GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(h().window()));
        const int w = gtk_widget_get_width(GTK_WIDGET(h().window()));
        const int hgt = gtk_widget_get_height(GTK_WIDGET(h().window()));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, w, hgt);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(h().window()));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
        gdk_texture_save_to_png(texture, shot);
        g_object_unref(texture);
        gsk_render_node_unref(node);
        g_object_unref(paintable);
    }
}

TEST_F(EditorWindow, CancelDuringTheRenderLeavesNoFileAndTheEditorIdle) {
    ASSERT_NO_FATAL_FAILURE(prepare_edit(media_->long_chain));
    // The whole canvas, so the render takes long enough to be cancelled.
    ASSERT_NO_FATAL_FAILURE(crop_whole_canvas());

    const fs::path destination = out_.path() / "cancelled.mkv";
    ASSERT_NO_FATAL_FAILURE(start_into(destination));
    ASSERT_TRUE(run_until([&] { return editor().busy(); }, 30));
    namespace state = ui::editor::rendering_dialog::rendering_state;
    ASSERT_TRUE(run_until(
        [&] { return std::holds_alternative<state::Rendering>(rendering().state()) || !editor().busy(); }, 120));
    ASSERT_TRUE(editor().busy()) << "the render must still run when the user cancels";
    EXPECT_FALSE(fs::exists(destination)) << "the render has no name until it is complete";

    ASSERT_NO_FATAL_FAILURE(press_dialog_button());
    ASSERT_TRUE(run_until([&] { return !editor().busy(); }, 30));
    EXPECT_FALSE(editor().pulsing());
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(rendering().window())));
    h().settle();
    EXPECT_TRUE(h().model().message_dialog().hidden()) << "a cancel is no error";
}

TEST_F(EditorWindow, CancelWhileTheFilesArePreparedEndsQuietly) {
    ASSERT_NO_FATAL_FAILURE(prepare_edit(media_->long_chain));
    const fs::path destination = out_.path() / "prepared.mkv";
    ASSERT_NO_FATAL_FAILURE(start_into(destination));
    ASSERT_TRUE(run_until([&] { return editor().busy(); }, 30));
    namespace state = ui::editor::rendering_dialog::rendering_state;
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_visible(GTK_WIDGET(rendering().window())); }, 30));
    ASSERT_TRUE(std::holds_alternative<state::Extract>(rendering().state()) ||
                std::holds_alternative<state::AnalyzeFiles>(rendering().state()));
    ASSERT_TRUE(editor().pulsing());

    ASSERT_NO_FATAL_FAILURE(press_dialog_button());
    ASSERT_TRUE(run_until([&] { return !editor().busy(); }, 30));
    EXPECT_FALSE(editor().pulsing());
    // Whatever the stopped preparation still reports is not shown as an error.
    zyr_test::run_for(2.0);
    EXPECT_TRUE(h().model().message_dialog().hidden());
    EXPECT_FALSE(editor().busy());
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(rendering().window())));
    EXPECT_FALSE(fs::exists(destination));
}

TEST_F(EditorWindow, ABrokenChainShowsItsErrorAndStartsNothing) {
    ASSERT_NO_FATAL_FAILURE(prepare_edit(media_->broken_chain));
    // The seek to the end point may still be buffering: playback as it stays is paused.
    ASSERT_TRUE(run_until([&] { return h().model().state() == AppState::Paused; }, 30));
    const AppState before = h().model().state();

    click(GTK_WIDGET(editor().start_button()));
    const std::string message = shown_message();
    ASSERT_FALSE(message.empty()) << "the error is shown";
    EXPECT_NE(message.find(zyr_test::chain_uuid(2)), std::string::npos) << message;

    h().settle();
    EXPECT_FALSE(editor().busy());
    EXPECT_TRUE(window_id("Editor destination").empty());
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(rendering().window())));
    EXPECT_EQ(h().model().state(), before) << "playback stays as it was";
}

}  // namespace
}  // namespace zyr_player::app
