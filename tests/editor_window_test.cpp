// The clip editor in the real main window: three chained recordings in the
// playlist, the points set by the window's actions at playback positions, the
// number fields and the dragged overlay following each other, and a render
// through the save dialog and the rendering dialog to a file that plays. The
// pointer and the keyboard are the real ones (xdotool), on an X server of the
// test's own; the H.265 encoder is the stand-in.
#include <gtest/gtest.h>

#include <ges/ges.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/app_harness.h"
#include "tests/support/nvh265enc_standin.h"
#include "tests/support/private_display.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_chain.h"

namespace zyr_player::app {
namespace {

namespace fs = std::filesystem;
using application::editor::Point;
using application::editor::Rectangle;
using application::editor::state::EditorState;
using testing::AppHarness;
using testing::run_until;
using zyr_test::xdotool;
using zyr_test::ZyrRecording;

// The X id of the visible window of this process with that title, or "" when
// there is none (yet).
std::string window_id(const std::string& title) {
    gchar* out = nullptr;
    gint status = 0;
    const std::string pid = std::to_string(getpid());
    const char* argv[] = {"xdotool",   "search", "--all",       "--onlyvisible", "--pid",
                          pid.c_str(), "--name", title.c_str(), nullptr};
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                      &status, nullptr))
        return "";
    std::string id = out ? out : "";
    g_free(out);
    return id.substr(0, id.find('\n'));
}

// Two cameras side by side on a 320 x 120 canvas, with sound, chained over three files.
std::vector<ZyrRecording> chain(int frames) {
    ZyrRecording r;
    r.video = {{160, 120, 0xffff0000, "160x120+0+0", "1"}, {160, 120, 0xff0000ff, "160x120+160+0", "2"}};
    r.audio = {{"3"}};
    r.frames = frames;
    r.fps = 10;
    return zyr_test::zyr_chain(r, 3);
}

struct Media {
    zyr_test::TempDir dir;
    std::vector<fs::path> short_chain;
    std::vector<fs::path> long_chain;
    std::vector<fs::path> broken_chain;
    Media() {
        auto make = [&](const std::vector<ZyrRecording>& files, const std::string& name) {
            auto paths = zyr_test::make_zyr_chain(dir.path(), files, name);
            EXPECT_TRUE(paths.ok()) << (paths.ok() ? "" : paths.error().full());
            return paths.ok() ? *paths : std::vector<fs::path>{};
        };
        short_chain = make(chain(30), "short");
        long_chain = make(chain(300), "long");
        auto broken = chain(30);
        broken[2].previous_uuid = "ffffffff-0000-4000-8000-000000000009";
        broken_chain = make(broken, "broken");
    }
};

class EditorWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zyr_test::use_private_display();
        testing::init_app_tests();
        ges_init();
        zyr_test::register_nvh265enc_standin();
        media_ = new Media;
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    void SetUp() override {
        harness_.emplace();
        ASSERT_TRUE(harness_->wait_for_player());
    }
    void TearDown() override { harness_.reset(); }

    AppHarness& h() { return *harness_; }
    const ui::editor::EditorComponentModel& editor() { return h().model().editor(); }

    // The files in the playlist with their durations known, the first one playing.
    void play(const std::vector<fs::path>& files) {
        h().send(msg::FileChooserAccept{files});
        const auto& entries = h().model().playlist().entries();
        ASSERT_TRUE(run_until(
            [&] {
                if (entries.size() != files.size()) return false;
                for (std::size_t i = 0; i < entries.size(); ++i)
                    if (!entries.get(i).data().duration) return false;
                return true;
            },
            30));
        h().send(msg::TogglePlayPause{});
        ASSERT_TRUE(run_until([&] { return h().model().state() == AppState::Playing; }, 30));
    }

    // Paused in the file at `position` of the playlist, `seconds` into it.
    void pause_at(std::size_t position, double seconds) {
        const auto& playlist = h().model().playlist();
        auto in_file = [&] { return playlist.active() && playlist.active()->current_index() == position; };
        if (h().model().state() == AppState::Paused) {
            h().send(msg::TogglePlayPause{});
            ASSERT_TRUE(run_until([&] { return h().model().state() == AppState::Playing; }, 30));
        }
        while (!in_file()) {
            h().send(msg::Next{});
            ASSERT_TRUE(run_until([&] { return h().model().state() == AppState::Playing; }, 30));
        }
        h().send(msg::TogglePlayPause{});
        ASSERT_TRUE(run_until([&] { return h().model().state() == AppState::Paused; }, 30));
        h().send(msg::Seek{seconds});
        ASSERT_TRUE(run_until([&] { return std::abs(h().model().position() - seconds) < 0.05; }, 30));
    }

    Rectangle edit_rect() {
        auto& shared = *h().model().editor_overlay().state();
        std::lock_guard lock(shared.mutex);
        return shared.state.edit_rect();
    }

    GtkWidget* area() { return GTK_WIDGET(h().model().player().drawing_area()); }

    // The real pointer to a point of a widget of the main window or of a dialog.
    void move_to(GtkWidget* widget, Point p) {
        GtkNative* native = gtk_widget_get_native(widget);
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(p.x), static_cast<float>(p.y));
        graphene_point_t out;
        ASSERT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out));
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(native, &sx, &sy);
        // Titles change with what the windows show; their first words do not.
        const char* title = gtk_window_get_title(GTK_WINDOW(native));
        std::string stable = title ? title : "";
        stable = stable.substr(0, stable.find(" - "));
        xdotool({"mousemove", "--window", window_id(stable), std::to_string(std::lround(out.x + sx)),
                 std::to_string(std::lround(out.y + sy))});
        h().settle();
    }
    void click(GtkWidget* widget) {
        move_to(widget, {gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0});
        xdotool({"click", "1"});
        h().settle();
    }
    // Types a number into a field as a user does: select what is there, type, Enter.
    void type_into(GtkSpinButton* field, const std::string& text) {
        click(GTK_WIDGET(field));
        xdotool({"key", "ctrl+a"});
        xdotool({"type", text});
        xdotool({"key", "Return"});
        h().settle();
    }

    // Shows the editor, sets the points at 1 s into the first file and 2 s into
    // the last one, and makes the cut 100 x 60 at (40, 20) through the fields.
    void prepare_edit(const std::vector<fs::path>& files) {
        play(files);
        h().activate("win.editor-show-toggle");
        ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(area()); }));
        pause_at(0, 1.0);
        h().activate("win.editor-set-start-point");
        pause_at(2, 2.0);
        h().activate("win.editor-set-end-point");
        ASSERT_TRUE(run_until([&] { return editor().end_file_number() == std::size_t(2); }));
    }

    // Answers the save dialog by typing the path into its name field.
    void save_as(const fs::path& path) {
        ASSERT_TRUE(run_until([&] { return !window_id("Editor destination").empty(); }, 20));
        const std::string dialog = window_id("Editor destination");
        xdotool({"windowfocus", "--sync", dialog});
        h().settle();
        xdotool({"key", "--window", dialog, "ctrl+a"});
        xdotool({"type", "--window", dialog, path.string()});
        xdotool({"key", "--window", dialog, "Return"});
        h().settle();
    }

    const ui::editor::rendering_dialog::RenderingDialog& rendering() { return editor().rendering_dialog(); }

    // The rendering dialog's button, once the dialog is on the screen.
    void press_dialog_button() {
        GtkWidget* button = GTK_WIDGET(rendering().button());
        ASSERT_TRUE(run_until(
            [&] {
                return gtk_widget_get_mapped(button) && gtk_widget_get_width(button) > 0 &&
                       !window_id("Rendering").empty();
            },
            30));
        click(button);
    }

    static Media* media_;
    std::optional<AppHarness> harness_;
    zyr_test::TempDir out_;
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
    click(GTK_WIDGET(editor().start_button()));
    const fs::path destination = out_.path() / "clip.mkv";
    ASSERT_NO_FATAL_FAILURE(save_as(destination));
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
    h().send(msg::Stop{});
    ASSERT_TRUE(run_until([&] { return h().model().state() == AppState::Stopped; }, 30));
    h().send(msg::SwitchUri{zyr_test::file_uri(destination)});
    ASSERT_TRUE(run_until([&] { return h().model().state() == AppState::Playing; }, 30));
    ASSERT_TRUE(run_until([&] { return h().model().duration() > 0; }, 30));
    EXPECT_NEAR(h().model().duration(), 2.0 + 3.0 + 2.0, 0.3);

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
    type_into(editor().width_field(), "320");
    type_into(editor().height_field(), "120");
    ASSERT_TRUE(run_until([&] { return edit_rect() == Rectangle({0, 0}, {320, 120}); }, 10));

    click(GTK_WIDGET(editor().start_button()));
    const fs::path destination = out_.path() / "cancelled.mkv";
    ASSERT_NO_FATAL_FAILURE(save_as(destination));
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
    click(GTK_WIDGET(editor().start_button()));
    const fs::path destination = out_.path() / "prepared.mkv";
    ASSERT_NO_FATAL_FAILURE(save_as(destination));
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
    const AppState before = h().model().state();

    click(GTK_WIDGET(editor().start_button()));
    ASSERT_TRUE(run_until([&] { return !h().model().message_dialog().hidden(); }, 30));
    GtkTextIter begin, end;
    gtk_text_buffer_get_bounds(h().model().message_dialog().text_buffer(), &begin, &end);
    char* text = gtk_text_buffer_get_text(h().model().message_dialog().text_buffer(), &begin, &end, FALSE);
    EXPECT_NE(std::string(text).find(zyr_test::chain_uuid(2)), std::string::npos) << text;
    g_free(text);

    h().settle();
    EXPECT_FALSE(editor().busy());
    EXPECT_TRUE(window_id("Editor destination").empty());
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(rendering().window())));
    EXPECT_EQ(h().model().state(), before) << "playback stays as it was";
}

}  // namespace
}  // namespace zyr_player::app
