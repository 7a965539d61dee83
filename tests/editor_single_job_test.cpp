// The clip editor runs one job at a time and renders what it shows, in the
// real main window: a second start during a render (as D-Bus or a window
// manager that ignores modality can send it) starts nothing and leaves the
// render to finish; a close request cannot hide the rendering dialog of a job
// that runs; and a crop typed at an odd origin is rendered where the fields
// say it is.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/editor_window_driver.h"
#include "tests/support/first_frame.h"
#include "tests/support/zyr_chain.h"
#include "tests/support/zyr_recording.h"

namespace zyr_player::app::testing {
namespace {

namespace state = ui::editor::rendering_dialog::rendering_state;
namespace phase = ui::editor::job_phase;
using application::editor::Rectangle;
using zyr_test::ZyrRecording;

constexpr std::uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;

// Three cameras on a 320 x 120 canvas: red above green on the left, blue on the right.
ZyrRecording cameras(int frames) {
    ZyrRecording r;
    r.video = {{160, 60, kRed, "160x60+0+0", "1"},
               {160, 60, kGreen, "160x60+0+60", "2"},
               {160, 120, kBlue, "160x120+160+0", "3"}};
    r.audio = {{"4"}};
    r.frames = frames;
    r.fps = 10;
    return r;
}

struct Media {
    zyr_test::TempDir dir;
    std::vector<fs::path> chain;  // three files of 10 s
    std::vector<fs::path> single;
    Media() {
        chain = make_chain(dir.path(), zyr_test::zyr_chain(cameras(100), 3), "chain");
        single = make_chain(dir.path(), {cameras(50)}, "single");
    }
};

using zyr_test::Frame;
using zyr_test::Rgb;

int distance(const Rgb& a, std::uint32_t argb) {
    const Rgb b{int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff)};
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

class EditorSingleJob : public EditorWindowFixture {
protected:
    static void SetUpTestSuite() {
        init_editor_window_tests();
        media_ = new Media;
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    // The whole canvas of the chain from its first to its last file, rendering.
    void render_the_chain(const fs::path& destination) {
        ASSERT_NO_FATAL_FAILURE(show_editor(media_->chain));
        ASSERT_NO_FATAL_FAILURE(crop_whole_canvas());
        ASSERT_NO_FATAL_FAILURE(start_into(destination));
        ASSERT_TRUE(run_until([&] { return editor().busy(); }, 30));
    }

    ui::editor::JobId running_job() {
        if (const auto* p = std::get_if<phase::Preparing>(&editor().phase())) return p->job;
        if (const auto* r = std::get_if<phase::Rendering>(&editor().phase())) return r->job;
        return 0;
    }

    bool dialog_visible() { return gtk_widget_get_visible(GTK_WIDGET(rendering().window())); }

    static Media* media_;
};

Media* EditorSingleJob::media_ = nullptr;

TEST_F(EditorSingleJob, AStartDuringARenderStartsNothingAndTheRenderCompletes) {
    const fs::path destination = out_.path() / "first.mkv";
    ASSERT_NO_FATAL_FAILURE(render_the_chain(destination));
    const ui::editor::JobId job = running_job();
    const AppState playback = h().model().state();

    // While the files are prepared, and again while the render runs.
    h().activate("win.editor-start");
    h().settle();
    ASSERT_TRUE(run_until([&] { return std::holds_alternative<phase::Rendering>(editor().phase()); }, 60))
        << "the render must still run when the second start comes";
    h().activate("win.editor-start");
    h().settle();
    EXPECT_EQ(running_job(), job);
    EXPECT_TRUE(window_id("Editor destination").empty()) << "no second destination is asked for";
    EXPECT_EQ(h().model().state(), playback) << "playback is not stopped for a start that cannot happen";

    ASSERT_TRUE(run_until(
        [&] { return !editor().busy() && std::holds_alternative<state::Finished>(rendering().state()); }, 120));
    EXPECT_EQ(std::string(gtk_window_get_title(rendering().window())), "Rendering - complete");
    EXPECT_TRUE(h().model().message_dialog().hidden());
    EXPECT_TRUE(std::holds_alternative<phase::Idle>(editor().phase()));
    ASSERT_TRUE(fs::exists(destination));
    g_signal_emit_by_name(rendering().button(), "clicked");
    h().settle();

    EXPECT_NEAR(played_duration(destination), 30.0, 0.3);
}

TEST_F(EditorSingleJob, ACloseRequestCannotHideTheDialogOfAJobThatRuns) {
    const fs::path destination = out_.path() / "kept.mkv";
    ASSERT_NO_FATAL_FAILURE(render_the_chain(destination));
    ASSERT_TRUE(run_until([&] { return dialog_visible(); }, 30));

    // What a window manager's close (Alt+F4) asks of the window.
    gtk_window_close(rendering().window());
    h().settle();
    EXPECT_TRUE(dialog_visible());
    ASSERT_TRUE(editor().busy()) << "the job must still run";

    // Cancel still ends it; a finished job's dialog closes as any window does.
    ASSERT_NO_FATAL_FAILURE(press_dialog_button());
    ASSERT_TRUE(run_until([&] { return !editor().busy() && !dialog_visible(); }, 30));
    EXPECT_TRUE(h().model().message_dialog().hidden());
}

TEST_F(EditorSingleJob, ACropAtAnOddOriginIsRenderedWhereTheFieldsShowIt) {
    ASSERT_NO_FATAL_FAILURE(show_editor(media_->single));
    // Paused, so the window stays as it is while the fields are typed into.
    h().send(msg::TogglePlayPause{});
    ASSERT_TRUE(run_until([&] { return h().model().state() == AppState::Paused; }, 30));
    type_into(editor().x_field(), "151");
    type_into(editor().y_field(), "51");
    type_into(editor().width_field(), "101");
    type_into(editor().height_field(), "60");

    // The fields and the overlay show the crop the render takes: whole, even pixels.
    const Rectangle shown({152, 52}, {252, 112});
    ASSERT_TRUE(run_until([&] { return edit_rect() == shown; }, 10))
        << edit_rect().min.x << "," << edit_rect().min.y << " " << edit_rect().max.x << "," << edit_rect().max.y;
    EXPECT_EQ(gtk_spin_button_get_value(editor().x_field()), 152);
    EXPECT_EQ(gtk_spin_button_get_value(editor().y_field()), 52);
    EXPECT_EQ(gtk_spin_button_get_value(editor().width_field()), 100);
    EXPECT_EQ(gtk_spin_button_get_value(editor().height_field()), 60);

    const fs::path destination = out_.path() / "odd.mkv";
    ASSERT_NO_FATAL_FAILURE(start_into(destination));
    ASSERT_TRUE(run_until([&] { return editor().busy(); }, 30));
    ASSERT_TRUE(run_until([&] { return !editor().busy(); }, 120));
    ASSERT_TRUE(h().model().message_dialog().hidden());

    // The canvas region from (152, 52): blue from column 160 - 152 = 8 of the
    // red rows, green from row 60 - 52 = 8 of the left columns.
    const Frame frame = zyr_test::first_frame(destination);
    ASSERT_EQ(frame.width, 100);
    ASSERT_EQ(frame.height, 60);
    for (int y : {1, 3, 5}) {
        int first_blue = -1;
        for (int x = 0; x < frame.width && first_blue < 0; ++x)
            if (distance(frame.at(x, y), kBlue) < distance(frame.at(x, y), kRed)) first_blue = x;
        EXPECT_EQ(first_blue, 8) << "row " << y;
    }
    for (int x : {1, 3, 5}) {
        int first_green = -1;
        for (int y = 0; y < frame.height && first_green < 0; ++y)
            if (distance(frame.at(x, y), kGreen) < distance(frame.at(x, y), kRed)) first_green = y;
        EXPECT_EQ(first_green, 8) << "column " << x;
    }
}

}  // namespace
}  // namespace zyr_player::app::testing
