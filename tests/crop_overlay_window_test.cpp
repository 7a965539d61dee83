// The crop overlay in the real main window, on a playing video, driven by the
// real X pointer (xdotool) on an X server of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/app_harness.h"
#include "tests/support/captured_log.h"
#include "tests/support/media.h"
#include "tests/support/private_display.h"

namespace zyr_player::app {
namespace {

using application::editor::Point;
using application::editor::Rectangle;
using application::editor::state::EditorState;
using testing::AppHarness;
using testing::run_for;
using testing::run_until;
using zyr_test::xdotool;

// The X id of the main window: the only visible window of this process.
std::string main_window_id() {
    std::string id = xdotool({"search", "--onlyvisible", "--pid", std::to_string(getpid())});
    return id.substr(0, id.find('\n'));
}

class CropOverlayWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zyr_test::use_private_display(); }

    template <class F>
    auto with_state(F&& f) {
        auto& shared = *harness_->model().editor_overlay().state();
        std::lock_guard lock(shared.mutex);
        return f(shared.state);
    }

    void SetUp() override {
        log_.take();
        harness_.emplace();
        AppHarness& h = *harness_;
        ASSERT_TRUE(h.wait_for_player());
        h.send(msg::FileChooserAccept{{zyr_test::media::video()}});
        h.send(msg::TogglePlayPause{});
        ASSERT_TRUE(run_until([&] { return h.model().state() == AppState::Playing; }));
        h.send(msg::TogglePlayPause{});
        ASSERT_TRUE(run_until([&] { return h.model().state() == AppState::Paused; }));
        h.send(msg::EditorShow{true});
        // The first draw learns the picture's size; the adjustment then covers it.
        ASSERT_TRUE(
            run_until([&] { return with_state([](EditorState& s) { return s.image_rect().width(); }) == 320; }));
        h.send(msg::EditorRequestCutAreaAdjustment{});
        ASSERT_TRUE(
            run_until([&] { return with_state([](EditorState& s) { return s.handle_rects()[0].width(); }) == 25; }));
        ASSERT_EQ(edit_rect(), Rectangle({0, 0}, {320, 240}));
        // The window settles its size and the editor panel its width over some
        // frames, more of them under load; a handle is where the pointer finds it
        // only once the overlay maps the view as it stands.
        ASSERT_TRUE(run_until(
            [&] {
                const auto before = view_place();
                run_for(0.2);
                return view_place() == before && mapped_like_the_view();
            },
            10.0));
    }
    void TearDown() override { harness_.reset(); }

    Rectangle edit_rect() {
        return with_state([](EditorState& s) { return s.edit_rect(); });
    }
    double scale() {
        return with_state([](EditorState& s) { return s.scale(); });
    }
    Point handle_centre(std::size_t index) {
        const Rectangle r = with_state([&](EditorState& s) { return s.handle_rects()[index]; });
        return {(r.min.x + r.max.x) / 2.0, (r.min.y + r.max.y) / 2.0};
    }

    GtkWidget* area() const { return GTK_WIDGET(harness_->model().player().drawing_area()); }
    // The pointer to a point of the overlay, through the X server.
    void move_to(Point p) {
        GtkNative* native = gtk_widget_get_native(area());
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(p.x), static_cast<float>(p.y));
        graphene_point_t out;
        ASSERT_TRUE(gtk_widget_compute_point(area(), GTK_WIDGET(native), &in, &out));
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(native, &sx, &sy);
        xdotool({"mousemove", "--window", main_window_id(), std::to_string(std::lround(out.x + sx)),
                 std::to_string(std::lround(out.y + sy))});
    }
    // Whether the pointer's events at a point of the overlay would reach it,
    // with nothing laid over it there.
    bool reaches_overlay(Point p) {
        GtkNative* native = gtk_widget_get_native(area());
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(p.x), static_cast<float>(p.y));
        graphene_point_t out;
        if (!gtk_widget_compute_point(area(), GTK_WIDGET(native), &in, &out)) return false;
        GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(native), out.x, out.y, GTK_PICK_DEFAULT);
        return picked && (picked == area() || gtk_widget_is_ancestor(picked, area()));
    }
    std::string cursor_of(GtkWidget* widget) const {
        GdkCursor* cursor = gtk_widget_get_cursor(widget);
        return cursor && gdk_cursor_get_name(cursor) ? gdk_cursor_get_name(cursor) : "";
    }
    bool cursor_becomes(const std::string& name) {
        return run_until([&] { return cursor_of(area()) == name; }, 10.0);
    }
    // A press at `from`, a move by `by` and a release, with the window's main loop turning between.
    void drag(Point from, Point by) {
        move_to(from);
        harness_->settle();
        xdotool({"mousedown", "1"});
        harness_->settle();
        move_to({from.x + by.x, from.y + by.y});
        harness_->settle();
        xdotool({"mouseup", "1"});
        harness_->settle();
    }
    // Where the video lies in the view, and its zoom.
    std::tuple<int, int, int, int, double> view_place() {
        auto& view = *harness_->model().player().view_data();
        std::lock_guard view_lock(view.mutex);
        const auto& r = view.data.video_rect;
        return r ? std::tuple(r->x, r->y, r->w, r->h, view.data.zoom) : std::tuple(0, 0, 0, 0, 0.0);
    }
    // The state's mapping is the one the view has now.
    bool mapped_like_the_view() {
        auto& view = *harness_->model().player().view_data();
        std::lock_guard view_lock(view.mutex);
        const auto& d = view.data;
        if (!d.video_rect || !d.paintable_rect) return false;
        const double expected = static_cast<double>(d.video_rect->w) / d.paintable_rect->w * d.zoom;
        return with_state([&](EditorState& s) {
            const Rectangle se = s.handle_rects()[0];
            return s.scale() == expected && s.offset() == Point{double(d.video_rect->x), double(d.video_rect->y)} &&
                   se.max == Point{s.offset().x + s.scale() * s.edit_rect().max.x,
                                   s.offset().y + s.scale() * s.edit_rect().max.y};
        });
    }

    zyr_test::CapturedLog& log_ = zyr_test::CapturedLog::install();
    std::optional<AppHarness> harness_;
};

constexpr std::size_t kSe = 0;
constexpr std::size_t kMove = 8;

TEST_F(CropOverlayWindow, PointerDragsResizeAndMoveTheRectangle) {
    const double s = scale();
    ASSERT_GT(s, 1.0);  // the 320 x 240 video fills a much larger view

    // The cursor follows the handle under the pointer.
    const Point se = handle_centre(kSe);
    move_to(se);
    ASSERT_TRUE(cursor_becomes("se-resize"));

    drag(se, {-100, -60});
    ASSERT_TRUE(run_until([&] { return edit_rect() != Rectangle({0, 0}, {320, 240}); }));
    ASSERT_TRUE(run_until([&] { return edit_rect().max.y < 240; }));
    // In whole, even pixels, as the render takes the cut.
    EXPECT_EQ(edit_rect().max.x, application::editor::even_pixel(320 - 100 / s));
    EXPECT_EQ(edit_rect().max.y, application::editor::even_pixel(240 - 60 / s));
    EXPECT_EQ(edit_rect().min, (Point{0, 0}));
    EXPECT_FALSE(log_.matching("Handle: Drag begin x=").empty());
    EXPECT_FALSE(log_.matching("Resize editor rect with m=WH(XY)").empty());
    EXPECT_FALSE(log_.matching("TRACE [zyr_player::app] Editor rect changed: ").empty());

    // Off the handles inside the rectangle, then onto the move handle.
    const Rectangle cut = edit_rect();
    move_to({cut.width() * s / 4, cut.height() * s / 4});
    ASSERT_TRUE(cursor_becomes(""));
    const Point centre = handle_centre(kMove);
    move_to(centre);
    ASSERT_TRUE(cursor_becomes("all-scroll"));

    drag(centre, {40, 30});
    ASSERT_TRUE(run_until([&] { return edit_rect().min.y > 0; }));
    EXPECT_EQ(edit_rect().min.x, application::editor::even_pixel(40 / s));
    EXPECT_EQ(edit_rect().min.y, application::editor::even_pixel(30 / s));
    EXPECT_EQ(edit_rect().width(), cut.width());
    EXPECT_EQ(edit_rect().height(), cut.height());
}

TEST_F(CropOverlayWindow, OverlayFollowsTheVideoThroughResizeAndZoom) {
    // The overlay learns the view's mapping at its next draw, which under load can
    // come after the window has settled its size.
    ASSERT_TRUE(run_until([&] { return mapped_like_the_view(); }, 10.0));
    const double before = scale();

    xdotool({"windowsize", main_window_id(), "1000", "700"});
    ASSERT_TRUE(run_until([&] { return scale() < before && mapped_like_the_view(); }, 10.0));

    // Narrowed, the window folds its side pane and slides it away over the
    // video: wheel steps sent while it is still on its way go to the playlist.
    ASSERT_TRUE(run_until([&] { return reaches_overlay(handle_centre(kMove)); }, 10.0));
    // Five wheel steps up over the video: zoom 2.
    move_to(handle_centre(kMove));
    xdotool({"click", "--repeat", "5", "--delay", "50", "4"});
    auto zoom = [&] {
        auto& view = *harness_->model().player().view_data();
        std::lock_guard lock(view.mutex);
        return view.data.zoom;
    };
    ASSERT_TRUE(run_until([&] { return std::abs(zoom() - 2.0) < 1e-9; }, 10.0));
    ASSERT_TRUE(run_until([&] { return mapped_like_the_view(); }, 10.0));
}

TEST_F(CropOverlayWindow, HidingTheEditorGivesTheViewItsCursorBack) {
    const auto no_resize_cursor = [&] {
        const auto& player = harness_->model().player();
        for (GtkWidget* w :
             {area(), GTK_WIDGET(player.picture()), gtk_widget_get_parent(GTK_WIDGET(player.scrolled_window()))})
            if (cursor_of(w).find("resize") != std::string::npos || cursor_of(w) == "all-scroll") return false;
        return with_state([](EditorState& s) { return !s.active_handle() && !s.cursor_name(); });
    };

    // Resting on a handle.
    const Point se = handle_centre(kSe);
    move_to(se);
    ASSERT_TRUE(cursor_becomes("se-resize"));
    harness_->send(msg::EditorShow{false});
    EXPECT_TRUE(run_until(no_resize_cursor, 5.0));

    // In the middle of a drag.
    harness_->send(msg::EditorShow{true});
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(area()); }));
    // The overlay shown again takes pointer events once GTK has laid it out and
    // painted it: wait for two frames of its clock.
    int frames = 0;
    const guint tick = gtk_widget_add_tick_callback(
        area(),
        [](GtkWidget*, GdkFrameClock*, gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return G_SOURCE_CONTINUE;
        },
        &frames, nullptr);
    ASSERT_TRUE(run_until([&] { return frames >= 2; }));
    gtk_widget_remove_tick_callback(area(), tick);
    move_to({se.x - 5, se.y - 5});
    ASSERT_TRUE(cursor_becomes("se-resize"));
    xdotool({"mousedown", "1"});
    harness_->settle();
    move_to({se.x - 40, se.y - 40});
    ASSERT_TRUE(run_until([&] { return edit_rect().max.x < 320; }));
    harness_->send(msg::EditorShow{false});
    EXPECT_TRUE(run_until(no_resize_cursor, 5.0));
    const Rectangle left = edit_rect();
    xdotool({"mouseup", "1"});
    harness_->settle();
    EXPECT_EQ(edit_rect(), left);
}

}  // namespace
}  // namespace zyr_player::app
