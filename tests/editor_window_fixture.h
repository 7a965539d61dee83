// The clip editor in the real main window, driven as a user drives it: the
// real pointer and keyboard (xdotool) on an X server of the test's own, the
// real save dialog answered by keyboard, the stand-in H.265 encoder.
#pragma once

#include <gtest/gtest.h>

#include <ges/ges.h>
#include <unistd.h>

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
#include "tests/support/zyr_recording.h"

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

class EditorWindowFixture : public ::testing::Test {
protected:
    // Call from SetUpTestSuite, before any window.
    static void init_suite() {
        zyr_test::use_private_display();
        init_app_tests();
        ges_init();
        zyr_test::register_nvh265enc_standin();
    }

    void SetUp() override {
        harness_.emplace();
        ASSERT_TRUE(harness_->wait_for_player());
    }
    void TearDown() override { harness_.reset(); }

    AppHarness& h() { return *harness_; }
    const ui::editor::EditorComponentModel& editor() { return h().model().editor(); }
    const ui::editor::rendering_dialog::RenderingDialog& rendering() { return editor().rendering_dialog(); }
    GtkWidget* area() { return GTK_WIDGET(h().model().player().drawing_area()); }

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

    // Shows the editor with its points on the first and the last file, as
    // showing it sets them.
    void show_editor(const std::vector<fs::path>& files) {
        play(files);
        h().activate("win.editor-show-toggle");
        ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(area()); }));
        ASSERT_TRUE(run_until([&] {
            return editor().end_file_number() == std::optional<std::size_t>(files.size() - 1) &&
                   gtk_widget_get_sensitive(GTK_WIDGET(editor().start_button()));
        }));
    }

    application::editor::Rectangle edit_rect() {
        auto& shared = *h().model().editor_overlay().state();
        std::lock_guard lock(shared.mutex);
        return shared.state.edit_rect();
    }

    // The real pointer to a point of a widget of the main window or of a dialog.
    void move_to(GtkWidget* widget, application::editor::Point p) {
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
        zyr_test::xdotool({"mousemove", "--window", window_id(stable), std::to_string(std::lround(out.x + sx)),
                           std::to_string(std::lround(out.y + sy))});
        h().settle();
    }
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

    // Answers the save dialog by typing the path into its name field.
    void save_as(const fs::path& path) {
        ASSERT_TRUE(run_until([&] { return !window_id("Editor destination").empty(); }, 20));
        const std::string dialog = window_id("Editor destination");
        zyr_test::xdotool({"windowfocus", "--sync", dialog});
        h().settle();
        zyr_test::xdotool({"key", "--window", dialog, "ctrl+a"});
        zyr_test::xdotool({"type", "--window", dialog, path.string()});
        zyr_test::xdotool({"key", "--window", dialog, "Return"});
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

    // The duration of `file` as the player finds it when it plays it.
    double played_duration(const fs::path& file) {
        h().send(msg::Stop{});
        EXPECT_TRUE(run_until([&] { return h().model().state() == AppState::Stopped; }, 30));
        h().send(msg::SwitchUri{zyr_test::file_uri(file)});
        EXPECT_TRUE(run_until([&] { return h().model().state() == AppState::Playing; }, 30));
        EXPECT_TRUE(run_until([&] { return h().model().duration() > 0; }, 30));
        return h().model().duration();
    }

    std::optional<AppHarness> harness_;
    zyr_test::TempDir out_;
};

}  // namespace zyr_player::app::testing
