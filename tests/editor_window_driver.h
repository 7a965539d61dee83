// The clip editor of a main window in this process, driven as a user drives it:
// chained recordings in the playlist, the points set where playback pauses, the
// real pointer and keyboard (xdotool) on an X server of the test's own, the
// save dialog answered by typing, the H.265 encoder's stand-in.
#pragma once

#include <ges/ges.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/app_harness.h"
#include "tests/support/nvh265enc_standin.h"
#include "tests/support/private_display.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zyr_chain.h"
#include "tests/support/zyr_recording.h"

// GDK's X11 backend, declared here: its header brings Xlib's macros (None,
// Status), which clash with the program's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace zyr_player::app::testing {

// The X id of the visible window of this process with that title, or "" when
// there is none (yet).
inline std::string window_id(const std::string& title) {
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

// The chained files of `recordings`, written into `dir`.
inline std::vector<std::filesystem::path> make_chain(const std::filesystem::path& dir,
                                                     const std::vector<zyr_test::ZyrRecording>& recordings,
                                                     const std::string& name) {
    auto paths = zyr_test::make_zyr_chain(dir, recordings, name);
    EXPECT_TRUE(paths.ok()) << (paths.ok() ? "" : paths.error().full());
    return paths.ok() ? *paths : std::vector<std::filesystem::path>{};
}

// Two cameras side by side on a 320 x 120 canvas, with sound, chained over three
// files of `frames` frames at 10 frames a second.
inline std::vector<zyr_test::ZyrRecording> camera_recordings(int frames) {
    zyr_test::ZyrRecording r;
    r.video = {{160, 120, 0xffff0000, "160x120+0+0", "1"}, {160, 120, 0xff0000ff, "160x120+160+0", "2"}};
    r.audio = {{"3"}};
    r.frames = frames;
    r.fps = 10;
    return zyr_test::zyr_chain(r, 3);
}

// The files of camera_recordings(frames), written into `dir`.
inline std::vector<std::filesystem::path> camera_chain(const std::filesystem::path& dir, int frames,
                                                       const std::string& name) {
    return make_chain(dir, camera_recordings(frames), name);
}

// Once per process: the display, the program's start-up, GES and the stand-in encoder.
// A process that runs a case for its parent (as another user, or to be killed)
// shares the parent's display when ZYR_TEST_SHARED_DISPLAY is set.
inline void init_editor_window_tests() {
    if (!g_getenv("ZYR_TEST_SHARED_DISPLAY")) zyr_test::use_private_display();
    init_app_tests();
    ges_init();
    zyr_test::register_nvh265enc_standin();
    // Cases cancel, break or kill a render under way, or start another beside it:
    // at 10 ms a picture, a minute of the 10 fps test recordings renders for 6 s or
    // more, however fast the machine encodes their small pictures.
    zyr_test::pace_nvh265enc_standin(std::chrono::milliseconds(10));
}

class EditorWindowDriver {
public:
    EditorWindowDriver() { EXPECT_TRUE(harness_.wait_for_player()); }

    AppHarness& h() { return harness_; }
    const ui::editor::EditorComponentModel& editor() { return harness_.model().editor(); }
    const ui::editor::rendering_dialog::RenderingDialog& rendering() { return editor().rendering_dialog(); }
    GtkWidget* area() { return GTK_WIDGET(harness_.model().player().drawing_area()); }

    application::editor::Rectangle edit_rect() {
        auto& shared = *h().model().editor_overlay().state();
        std::lock_guard lock(shared.mutex);
        return shared.state.edit_rect();
    }

    // The files in the playlist with their durations known, the first one playing.
    void play(const std::vector<std::filesystem::path>& files) {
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

    // Shows the editor with its points on the first and the last file, as
    // showing it sets them.
    void show_editor(const std::vector<std::filesystem::path>& files) {
        play(files);
        h().activate("win.editor-show-toggle");
        ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(area()); }));
        ASSERT_TRUE(run_until([&] {
            return editor().end_file_number() == std::optional<std::size_t>(files.size() - 1) &&
                   gtk_widget_get_sensitive(GTK_WIDGET(editor().start_button()));
        }));
    }

    // Shows the editor and sets the points `start_seconds` into the first file
    // and `end_seconds` into the last one.
    void prepare_edit(const std::vector<std::filesystem::path>& files, double start_seconds = 1.0,
                      double end_seconds = 2.0) {
        play(files);
        h().activate("win.editor-show-toggle");
        ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(area()); }));
        pause_at(0, start_seconds);
        h().activate("win.editor-set-start-point");
        pause_at(files.size() - 1, end_seconds);
        h().activate("win.editor-set-end-point");
        ASSERT_TRUE(run_until([&] { return editor().end_file_number() == files.size() - 1; }));
    }

    // The real pointer to a point of a widget of the main window or of a dialog.
    void move_to(GtkWidget* widget, application::editor::Point p) {
        GtkNative* native = gtk_widget_get_native(widget);
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(p.x), static_cast<float>(p.y));
        graphene_point_t out;
        ASSERT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out));
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(native, &sx, &sy);
        zyr_test::xdotool({"mousemove", "--window", x_id(GTK_WINDOW(native)), std::to_string(std::lround(out.x + sx)),
                           std::to_string(std::lround(out.y + sy))});
        h().settle();
    }
    // The real pointer to the middle of a widget, and a click there.
    void click(GtkWidget* widget) {
        move_to(widget, {gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0});
        zyr_test::xdotool({"click", "1"});
        h().settle();
    }
    // Types a number into a field as a user does: select what is there, type, Enter.
    void type_into(GtkSpinButton* field, const std::string& text) {
        click(GTK_WIDGET(field));
        zyr_test::xdotool({"key", "ctrl+a"});
        zyr_test::xdotool({"type", text});
        zyr_test::xdotool({"key", "Return"});
        h().settle();
    }

    // The whole canvas, so a render of a long stretch takes a while.
    void crop_whole_canvas() {
        type_into(editor().width_field(), "320");
        type_into(editor().height_field(), "120");
        ASSERT_TRUE(run_until([&] { return edit_rect() == application::editor::Rectangle({0, 0}, {320, 120}); }, 10));
    }

    // Answers the save dialog by typing `path` into its name field.
    void save_as(const std::filesystem::path& path) {
        ASSERT_TRUE(run_until([&] { return !window_id("Editor destination").empty(); }, 20));
        const std::string dialog = window_id("Editor destination");
        zyr_test::xdotool({"windowfocus", "--sync", dialog});
        h().settle();
        zyr_test::xdotool({"key", "--window", dialog, "ctrl+a"});
        zyr_test::xdotool({"type", "--window", dialog, path.string()});
        zyr_test::xdotool({"key", "--window", dialog, "Return"});
        h().settle();
    }

    // Start, then the save dialog answered with `path`. `replace` answers GTK's
    // question whether to replace an existing file.
    void start_into(const std::filesystem::path& path, bool replace = false) {
        click(GTK_WIDGET(editor().start_button()));
        ASSERT_NO_FATAL_FAILURE(save_as(path));
        if (!replace) return;
        GtkWindow* question = nullptr;
        ASSERT_TRUE(run_until(
            [&] {
                question = mapped_message_dialog();
                return question != nullptr;
            },
            20))
            << "GTK asks before replacing a file";
        zyr_test::xdotool({"windowfocus", "--sync", x_id(question)});
        h().settle();
        zyr_test::xdotool({"key", "alt+r"});
        h().settle();
    }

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

    // The message dialog's text once it is shown, or "" when it stays hidden.
    std::string shown_message(double seconds = 30) {
        if (!run_until([&] { return !h().model().message_dialog().hidden(); }, seconds)) return "";
        GtkTextBuffer* buffer = h().model().message_dialog().text_buffer();
        GtkTextIter begin, end;
        gtk_text_buffer_get_bounds(buffer, &begin, &end);
        char* text = gtk_text_buffer_get_text(buffer, &begin, &end, FALSE);
        std::string out = text;
        g_free(text);
        return out;
    }

    // The duration of `file` as the player finds it when it plays it.
    double played_duration(const std::filesystem::path& file) {
        h().send(msg::Stop{});
        EXPECT_TRUE(run_until([&] { return h().model().state() == AppState::Stopped; }, 30));
        h().send(msg::SwitchUri{zyr_test::file_uri(file)});
        EXPECT_TRUE(run_until([&] { return h().model().state() == AppState::Playing; }, 30));
        EXPECT_TRUE(run_until([&] { return h().model().duration() > 0; }, 30));
        return h().model().duration();
    }

private:
    static std::string x_id(GtkWindow* window) {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    }
    // GTK's own question dialog (the save dialog's "Replace?"), when one is shown.
    static GtkWindow* mapped_message_dialog() {
        GListModel* toplevels = gtk_window_get_toplevels();
        GtkWindow* found = nullptr;
        for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_mapped(GTK_WIDGET(window))) found = window;
            g_object_unref(window);
        }
        return found;
    }

    AppHarness harness_;
};

// A suite whose every case has a main window of its own, driven through the
// calls above, and a folder for what it renders.
class EditorWindowFixture : public ::testing::Test, public EditorWindowDriver {
protected:
    static void SetUpTestSuite() { init_editor_window_tests(); }
    void SetUp() override { ASSERT_TRUE(h().wait_for_player()); }

    zyr_test::TempDir out_;
};

}  // namespace zyr_player::app::testing
