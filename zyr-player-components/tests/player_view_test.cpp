// The video view in a real window under Xvfb: the picture of a generated file,
// zoom and panning checked on pixels, the overlay's geometry through window
// resizes, the notice, and the pass-through of commands and events. The zoom and
// letter-box geometry itself is checked as a table.
#include "zyr-player-components/src/ui/player/model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "tests/support/captured_log.h"
#include "tests/support/gtk_init.h"
#include "tests/support/media.h"
#include "zyr-compositor/src/plugin.h"
#include "zyr-player-components/tests/combiner_hold.h"
#include "zyr-player-components/tests/playback_test_support.h"

namespace zyr_player_components::ui::player {
namespace {

namespace media = zyr_test::media;
using platform::component::Builder;
using platform::component::Controller;
using testing::Picture;
using testing::Rgb;
using testing::run_until;

// ---- geometry as a table ----

struct GeometryCase {
    // Becomes the test's name suffix through the name generator at the end of the table, so each
    // row needs a distinct name made of letters and digits only.
    const char* name;
    // Multiplies the paintable's size; the NeverZoomed row passes 0.0 and expects a 0 x 0
    // paintable_rect with no video placed.
    double zoom;
    // The paintable's size is the stream's picture size and the view's size is its allocation;
    // zero in either pair stands for "not known yet".
    int paintable_w, paintable_h, view_w, view_h;
    // The zoomed paintable size at the origin, or nullopt when the paintable has no usable width
    // or height.
    std::optional<GstVideoRectangle> paintable_rect;
    // Where the picture lands inside the view, or nullopt when no picture of non-zero size can be
    // placed there.
    std::optional<GstVideoRectangle> video_rect;
};

// Carries no state: each row of the table below is one run.
class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, PlacesTheVideoInTheView) {
    const GeometryCase& c = GetParam();
    // For PillarBox, 320 x 240 fitted into 800 x 480 scales by 480 / 240 = 2 to 640 x 480, centred
    // at x = (800 − 640) / 2 = 80.
    const ViewGeometry g = compute_view_geometry(c.zoom, c.paintable_w, c.paintable_h, c.view_w, c.view_h);
    // In every row, including the unallocated 0 x 0 view, the view rect is the whole view from the
    // origin.
    EXPECT_TRUE(same_rect(g.view_rect, GstVideoRectangle{0, 0, c.view_w, c.view_h}));
    // The rect_text output makes a failing row show both rectangles, not just "false".
    EXPECT_TRUE(same_rect(g.paintable_rect, c.paintable_rect))
        << rect_text(g.paintable_rect) << " expected " << rect_text(c.paintable_rect);
    EXPECT_TRUE(same_rect(g.video_rect, c.video_rect))
        << rect_text(g.video_rect) << " expected " << rect_text(c.video_rect);
}

// Keeps the rows with no rectangle short enough to stay one per line.
constexpr std::nullopt_t none = std::nullopt;
// Arguments are in GstVideoRectangle order: x, y, width, height.
GstVideoRectangle r(int x, int y, int w, int h) { return {x, y, w, h}; }

// Worked rows: LetterBox fits 640 wide, so 480 high at y = (600 − 480) / 2 = 60;
// ZoomedNarrowerThanAWideView fits 400 x 300 by height, zooms by 1.5 to 600 x 450, centres x at
// (1000 − 600) / 2 = 200 and keeps y 0 since 450 exceeds 300; FittedHeightTruncatesToZero fits
// 10000 x 1 into a 100-wide view as 100 x 0.01, which truncates to 0 height.
INSTANTIATE_TEST_SUITE_P(
    Table, Geometry,
    ::testing::Values(
        GeometryCase{"FitsExactly", 1.0, 320, 240, 640, 480, r(0, 0, 320, 240), r(0, 0, 640, 480)},
        GeometryCase{"PillarBox", 1.0, 320, 240, 800, 480, r(0, 0, 320, 240), r(80, 0, 640, 480)},
        GeometryCase{"LetterBox", 1.0, 320, 240, 640, 600, r(0, 0, 320, 240), r(0, 60, 640, 480)},
        GeometryCase{"ZoomedBeyondTheView", 2.0, 320, 240, 800, 480, r(0, 0, 640, 480), r(0, 0, 1280, 960)},
        GeometryCase{"ZoomedNarrowerThanAWideView", 1.5, 320, 240, 1000, 300, r(0, 0, 480, 360), r(200, 0, 600, 450)},
        // Nothing to place yet: no division by zero, no zero size handed to GStreamer.
        GeometryCase{"PaintableWithoutSize", 1.0, 0, 0, 640, 480, none, none},
        GeometryCase{"PaintableWithoutHeight", 2.0, 320, 0, 640, 480, none, none},
        GeometryCase{"ViewNotAllocated", 1.0, 320, 240, 0, 0, r(0, 0, 320, 240), none},
        GeometryCase{"ViewNotAllocatedZoomed", 3.0, 320, 240, 0, 0, r(0, 0, 960, 720), none},
        GeometryCase{"FittedHeightTruncatesToZero", 2.0, 10000, 1, 100, 100, r(0, 0, 20000, 2), none},
        GeometryCase{"NeverZoomed", 0.0, 320, 240, 640, 480, r(0, 0, 0, 0), none}),
    [](const auto& info) { return std::string(info.param.name); });

// Scaling truncates toward zero: 2.5 × 3 = 7.5 gives 7 and 1.999 × 10 = 19.99 gives 19; results
// past the int range clamp to INT_MAX or INT_MIN instead of overflowing.
TEST(ScaledSize, TruncatesSaturatesAndMapsNaNToZero) {
    EXPECT_EQ(scaled_size(2.5, 3), 7);
    EXPECT_EQ(scaled_size(1.999, 10), 19);
    // NaN has no integer value; the test expects it to come out as 0, not as an undefined cast.
    EXPECT_EQ(scaled_size(std::numeric_limits<double>::quiet_NaN(), 100), 0);
    EXPECT_EQ(scaled_size(1e300, 320), INT_MAX);
    EXPECT_EQ(scaled_size(-1e300, 320), INT_MIN);
}

// The zoom stays in [1, 10]; nullopt (fitted) and NaN both map to 1, below 1 rounds up to 1, above
// 10 down to 10.
TEST(BoundedZoom, StaysBetweenOneAndTen) {
    EXPECT_EQ(bounded_zoom(0.5), 1.0);
    EXPECT_EQ(bounded_zoom(25.0), 10.0);
    EXPECT_EQ(bounded_zoom(std::nullopt), 1.0);
    EXPECT_EQ(bounded_zoom(2.5), 2.5);
    EXPECT_EQ(bounded_zoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

// ---- the component in a window ----

// The outputs, kept in order.
class OutputLog final : public platform::component::detail::Inbox<PlayerComponentOutput> {
public:
    // Keeps every forwarded output in arrival order and accepts each one.
    bool push(PlayerComponentOutput&& output) override {
        outputs.push_back(std::move(output));
        return true;
    }
    // The log never reports itself closed.
    bool closed() const override { return false; }

    // Copies the outputs of one alternative in arrival order; tests take .back() for the newest
    // and [0] or .front() for the earliest.
    template <class T>
    std::vector<T> all() const {
        std::vector<T> found;
        for (const auto& o : outputs)
            if (auto* v = std::get_if<T>(&o)) found.push_back(*v);
        return found;
    }
    // True if any StateChanged ever reached `state`, even when later changes moved on; compare
    // runs() in the hung-engine fixture, which looks at the last change only.
    bool has_state(PlaybackState state) const {
        for (const auto& s : all<player_output::StateChanged>())
            if (s.new_state == state) return true;
        return false;
    }
    // Filled through the forward set up in the fixture; tests read it after spinning the main
    // loop.
    std::vector<PlayerComponentOutput> outputs;
};

// What the parent's draw callback saw at its last call.
struct DrawLog {
    // Tests wait for this to pass zero before reading `last`, since the callback only runs once
    // the overlay draws.
    int calls = 0;
    // Only the fields copied in the draw callback are filled.
    ViewData last;
};

// The SMPTE colour bars of the top two thirds, left to right, as videotestsrc draws them.
const Rgb bars[7] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};
// The bar at horizontal fraction f of the video.
Rgb bar_at(double f) { return bars[std::clamp(static_cast<int>(f * 7), 0, 6)]; }

// An 800 x 480 window with a 320 x 240 video gives the pillar box (80, 0, 640, 480) that the tests
// check pixels and rectangles against.
class PlayerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::init_playback();
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 800, 480);
        // Without a title bar the view gets the whole default size, so view coordinates and
        // snapshot pixels match.
        gtk_window_set_decorated(window, FALSE);
        // Shared so the draw callback's captured copy keeps the log alive and the fixture reads
        // the same object.
        draw_log = std::make_shared<DrawLog>();
        Builder<PlayerComponentModel> builder;
        gtk_window_set_child(window, GTK_WIDGET(builder.widget()));
        PlayerComponentInit init;
        // Copies the fields out so the test can read them after the call returns, without keeping
        // the reference it was handed.
        init.draw_callback = [log = draw_log](cairo_t*, ViewData& view) {
            ++log->calls;
            log->last.zoom = view.zoom;
            log->last.drawing_area_rect = view.drawing_area_rect;
            log->last.video_rect = view.video_rect;
            log->last.paintable_rect = view.paintable_rect;
            log->last.video_dimensions = view.video_dimensions;
        };
        init.accurate_seek = true;
        init.show_osd = true;
        // The identity mapping passes each output unchanged into the OutputLog.
        view = std::move(builder)
                   .launch(std::move(init))
                   .forward(platform::component::Sender<PlayerComponentOutput>(outputs),
                            [](PlayerComponentOutput o) { return o; });
        // Presenting gives the view an allocation, without which no video rect is placed.
        gtk_window_present(window);
    }
    void TearDown() override {
        // The controller goes before the window; the 0.1 s spin then runs what the teardown queued
        // before the next test starts.
        view.reset();
        gtk_window_destroy(window);
        run_until([] { return false; }, 0.1);
    }

    const PlayerComponentModel& model() const { return view.model(); }
    // Taken under the shared mutex so all fields come from one consistent write; the copy leaves
    // the lock before the test compares it.
    ViewData view_data() const {
        std::lock_guard lock(model().view_data()->mutex);
        ViewData copy = model().view_data()->data;
        return copy;
    }

    // Pauses the generated video and waits until it is shown fitted.
    void show_video() {
        // Queues the file and the Paused request back to back; the view handles them in that
        // order.
        view.emit(player_input::UpdateUri{media::uri(media::video())});
        view.emit(player_input::ChangeState{PlaybackState::Paused});
        // Waits for all three: the Paused output, the fitted zoom, and a placed video rect.
        ASSERT_TRUE(run_until([&] {
            return outputs->has_state(PlaybackState::Paused) && view_data().zoom == 1.0 &&
                   view_data().video_rect.has_value();
        }));
        // (400, 100) sits at (400 − 80) / 640 = 0.5 of the pillar-boxed video, bar index 3 (0.5 ×
        // 7 = 3.5, truncated); the first frame can appear later than the Paused state.
        ASSERT_TRUE(run_until([&] { return testing::near(pixel(400, 100), bar_at(0.5)); }))
            << "the picture never showed: " << pixel(400, 100);
    }

    // Renders the live widget through a widget paintable; Ref::take adopts the new reference the
    // call returns.
    Picture snapshot() const {
        auto paintable = Ref<GdkPaintable>::take(gtk_widget_paintable_new(GTK_WIDGET(view.widget())));
        return testing::render_paintable(paintable.get());
    }
    Rgb pixel(int x, int y) const {
        Picture p = snapshot();
        // An empty snapshot or a point outside it gives (−1, −1, −1), which no drawn colour
        // matches.
        if (p.empty() || x >= p.width || y >= p.height) return {-1, -1, -1};
        return p.at(x, y);
    }
    // Waits until the view shows `expected` at (x, y).
    ::testing::AssertionResult shows(int x, int y, Rgb expected) {
        // Polls up to 10 s, because a zoom or scroll takes effect only after the next frame is
        // rendered.
        if (run_until([&] { return testing::near(pixel(x, y), expected); }, 10)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "at (" << x << ", " << y << "): " << pixel(x, y) << ", expected " << expected;
    }
    void settle() {
        // For effects with nothing to wait on: the predicate is never true, so the loop simply
        // runs for 0.2 s.
        run_until([] { return false; }, 0.2);
    }

    GtkWindow* window = nullptr;
    // Built with the fixture so SetUp can forward into it.
    std::shared_ptr<OutputLog> outputs = std::make_shared<OutputLog>();
    std::shared_ptr<DrawLog> draw_log;
    // Reset in TearDown before the window is destroyed.
    Controller<PlayerComponentModel> view;
};

TEST_F(PlayerViewTest, ShowsThePictureFittedZoomedAndPanned) {
    show_video();
    // 800 x 480 shows the 4:3 video pillar-boxed at (80, 0, 640, 480).
    const ViewData fitted = view_data();
    // 800 x 480 fits the 4:3 video by height: 640 x 480 at x = 80.
    EXPECT_TRUE(same_rect(fitted.video_rect, r(80, 0, 640, 480))) << rect_text(fitted.video_rect);
    for (int bar = 0; bar < 7; ++bar) {
        // The centre of each bar: for bar 0, 0.5 × 640 / 7 = 45.7, cast to 45, plus 80 is x = 125;
        // for bar 6, 6.5 × 640 / 7 = 594, so x = 674.
        const int x = 80 + static_cast<int>((bar + 0.5) * 640 / 7);
        EXPECT_TRUE(shows(x, 100, bars[bar])) << "bar " << bar;
    }

    // Twice the size, anchored at the top left: the view shows the left half of the video.
    view.emit(player_input::SetZoom{2.0});
    // The zoom is applied on the main loop, so the test waits for it before checking geometry.
    ASSERT_TRUE(run_until([&] { return view_data().zoom == 2.0; }));
    // Zoom 2 of the fitted 640 x 480 is 1280 x 960, larger than the view in both directions, so it
    // sits at the origin.
    EXPECT_TRUE(same_rect(view_data().video_rect, r(0, 0, 1280, 960))) << rect_text(view_data().video_rect);
    // x = 100 is 100 / 1280 of the video: 0.078 × 7 = 0.55, bar 0, white.
    EXPECT_TRUE(shows(100, 100, bar_at(100.0 / 1280)));
    // x = 700 is 700 / 1280 = 0.547 of the video: 3.83, bar 3, green.
    EXPECT_TRUE(shows(700, 100, bar_at(700.0 / 1280)));

    // Dragging 320 pixels to the left moves the content with the pointer.
    using namespace player_private;
    // Drag updates are offsets from the drag's start, not steps: −160 then −320 is a total move of
    // 320 to the left.
    view.emit(player_input::PrivateMessage{DragBegin{600, 200}});
    view.emit(player_input::PrivateMessage{DragUpdate{-160, 0}});
    view.emit(player_input::PrivateMessage{DragUpdate{-320, 0}});
    view.emit(player_input::PrivateMessage{DragEnd{-320, 0}});
    // After the 320-pixel scroll, view x 100 shows content x 420: 420 / 1280 × 7 = 2.3, bar 2,
    // cyan.
    EXPECT_TRUE(shows(100, 100, bar_at(420.0 / 1280)));
    // View x 700 shows content x 1020: 1020 / 1280 × 7 = 5.6, bar 5, red.
    EXPECT_TRUE(shows(700, 100, bar_at(1020.0 / 1280)));
    // The content moving left with the pointer is the horizontal scroll offset rising to 320.
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(model().scrolled_window())), 320);

    // Back to fitted.
    view.emit(player_input::SetZoom{std::nullopt});
    // 640 / 14 is 45 in integer division, so x = 125, the centre of bar 0 in the fitted picture.
    EXPECT_TRUE(shows(80 + 640 / 14, 100, bars[0]));
    // GTK reports −1 for "no request"; starting from −1 shows the picture's request is actively
    // reset to 0 when fitted, not left unset.
    int w = -1, h = -1;
    gtk_widget_get_size_request(GTK_WIDGET(model().picture()), &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(PlayerViewTest, ZoomKeepsThePointUnderThePointerAndSetsCursors) {
    show_video();
    // The picture widget, not the view root, carries the zoom cursors.
    GtkWidget* picture = GTK_WIDGET(model().picture());
    // A fitted picture cannot be dragged, so it has no cursor.
    EXPECT_EQ(gtk_widget_get_cursor(picture), nullptr);
    using namespace player_private;
    // The pointer position comes in before the zoom so the zoom knows which point to keep under
    // it.
    view.emit(player_input::PrivateMessage{MotionDetected{100, 50}});
    view.emit(player_input::SetZoom{2.0});
    settle();
    GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(model().scrolled_window());
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(model().scrolled_window());
    // The test expects offsets equal to the pointer's own coordinates, 100 and 50, when it doubles
    // the zoom.
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(h), 100);
    EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(v), 50);
    ASSERT_NE(gtk_widget_get_cursor(picture), nullptr);
    // "grab" shows while zoomed and idle, "grabbing" while a drag runs, then "grab" again after it
    // ends.
    EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(picture)), "grab");

    view.emit(player_input::PrivateMessage{DragBegin{10, 10}});
    settle();
    EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(picture)), "grabbing");
    view.emit(player_input::PrivateMessage{DragEnd{0, 0}});
    settle();
    EXPECT_STREQ(gdk_cursor_get_name(gtk_widget_get_cursor(picture)), "grab");

    // A wheel step down at the fitted size stays fitted; zoom stays within 1 to 10.
    view.emit(player_input::SetZoom{std::nullopt});
    // 1.0 − 0.2 = 0.8 falls below the lower bound, so the zoom stays 1.0 and the cursor is cleared
    // as for a fitted picture.
    view.emit(player_input::SetZoomRelative{-0.2});
    settle();
    EXPECT_EQ(view_data().zoom, 1.0);
    EXPECT_EQ(gtk_widget_get_cursor(picture), nullptr);
    // 25 exceeds the upper bound and is held at 10, as bounded_zoom shows.
    view.emit(player_input::SetZoom{25.0});
    settle();
    EXPECT_EQ(view_data().zoom, 10.0);
}

TEST_F(PlayerViewTest, OverlayFollowsTheVideoWhenTheViewChangesSize) {
    show_video();
    view.emit(player_input::SetOverlayVisible{true});
    // The draw callback runs only once the overlay is visible and drawn, so `last` is filled only
    // after this wait.
    ASSERT_TRUE(run_until([&] { return draw_log->calls > 0; }));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(model().drawing_area())));
    // The drawing area covers the whole view, while the video rect is the pillar box inside it.
    EXPECT_TRUE(same_rect(draw_log->last.drawing_area_rect, r(0, 0, 800, 480)));
    EXPECT_TRUE(same_rect(draw_log->last.video_rect, r(80, 0, 640, 480)));
    // video_dimensions is the stream's own size at the origin, not the size it is shown at.
    EXPECT_TRUE(same_rect(draw_log->last.video_dimensions, r(0, 0, 320, 240)));

    // A 640 x 600 view letter-boxes the video: 640 x 480 at y = (600 − 480) / 2 = 60.
    gtk_window_set_default_size(window, 640, 600);
    ASSERT_TRUE(run_until([&] {
        return same_rect(draw_log->last.drawing_area_rect, r(0, 0, 640, 600)) &&
               same_rect(draw_log->last.video_rect, r(0, 60, 640, 480));
    })) << rect_text(draw_log->last.drawing_area_rect)
        << " " << rect_text(draw_log->last.video_rect);

    // Zoomed, the picture grows with the view.
    view.emit(player_input::SetZoom{2.0});
    // Zoom 2 of the 800 x 480 window's fitted 640 x 480 gives 1280 x 960.
    ASSERT_TRUE(run_until([&] { return same_rect(view_data().video_rect, r(0, 0, 1280, 960)); }))
        << rect_text(view_data().video_rect);
    gtk_window_set_default_size(window, 960, 720);
    // The zoom multiplies the fitted size of the current view: 960 x 720 fits as 960 x 720,
    // doubled to 1920 x 1440.
    ASSERT_TRUE(run_until([&] { return same_rect(view_data().video_rect, r(0, 0, 1920, 1440)); }))
        << rect_text(view_data().video_rect);
    int w = 0, h = 0;
    // The picture requests the zoomed size, which is what the scrolled window scrolls over.
    gtk_widget_get_size_request(GTK_WIDGET(model().picture()), &w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1440);

    // Stopped, the overlay goes although it is wanted.
    view.emit(player_input::ChangeState{PlaybackState::Stopped});
    // The state change is reported asynchronously, so the test waits for the model before the
    // settle.
    ASSERT_TRUE(run_until([&] { return model().state() == PlaybackState::Stopped; }));
    settle();
    // The Notice table's Stopped row expects the same: a stopped view hides the overlay whatever
    // was asked.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(model().drawing_area())));
}

TEST_F(PlayerViewTest, PassesCommandsAndEventsThrough) {
    // The view reports once it has built its engine; nothing else is sent before that.
    ASSERT_TRUE(run_until([&] { return !outputs->outputs.empty(); }));
    ASSERT_TRUE(std::holds_alternative<player_output::Initialized>(outputs->outputs.front()));
    // A present error here would mean the engine could not be built.
    EXPECT_FALSE(std::get<player_output::Initialized>(outputs->outputs.front()).error.has_value());

    view.emit(player_input::UpdateUri{media::uri(media::two_audio_streams())});
    view.emit(player_input::ChangeState{PlaybackState::Paused});
    ASSERT_TRUE(run_until([&] { return outputs->has_state(PlaybackState::Paused); }));
    ASSERT_TRUE(run_until([&] {
        return !outputs->all<player_output::DurationChanged>().empty() &&
               !outputs->all<player_output::MediaInfoUpdated>().empty();
    }));
    // The generated two-stream file lasts about 2 s; 0.05 s allows for how its duration is
    // measured.
    EXPECT_NEAR(outputs->all<player_output::DurationChanged>().back().seconds, 2.0, 0.05);

    // The test expects one SpeedChanged only, for 1.5: the request for 1.0 yields none.
    view.emit(player_input::SetSpeed{1.0});
    view.emit(player_input::SetSpeed{1.5});
    ASSERT_TRUE(run_until([&] { return !outputs->all<player_output::SpeedChanged>().empty(); }));
    settle();
    ASSERT_EQ(outputs->all<player_output::SpeedChanged>().size(), 1u);
    EXPECT_EQ(outputs->all<player_output::SpeedChanged>()[0].speed, 1.5);
    // A speed change ends in a SeekDone, so it is waited for here, before the explicit seek below
    // adds a second one.
    ASSERT_TRUE(run_until([&] { return !model().seeking() && !outputs->all<player_output::SeekDone>().empty(); }));

    view.emit(player_input::Seek{1.0});
    // seeking() becomes true while the seek is outstanding; the later check needs both a second
    // SeekDone and seeking() false again.
    ASSERT_TRUE(run_until([&] { return model().seeking(); }));
    ASSERT_TRUE(run_until([&] { return outputs->all<player_output::SeekDone>().size() >= 2 && !model().seeking(); }));

    view.emit(player_input::SetVolume{0.5});
    ASSERT_TRUE(run_until([&] {
        auto v = outputs->all<player_output::VolumeChanged>();
        return !v.empty() && v.back().volume == 0.5;
    }));
    // GstPlay takes this offset in nanoseconds: 250 ms.
    view.emit(player_input::SetAudioVideoOffset{250'000'000});
    ASSERT_TRUE(run_until([&] {
        auto v = outputs->all<player_output::AudioVideoOffsetChanged>();
        return !v.empty() && v.back().offset == 250'000'000;
    }));

    // The file has two audio streams, so index 9 names none and comes back as an Error output, not
    // a crash.
    view.emit(player_input::SwitchAudioTrack{AudioTrack::stream_index(9)});
    ASSERT_TRUE(run_until([&] { return !outputs->all<player_output::Error>().empty(); }));
    EXPECT_EQ(outputs->all<player_output::Error>()[0].error.joined(),
              "Cannot set audio stream: There is no audio stream with index 9");

    // A rebuilt engine keeps the offsets and gives the picture its new paintable.
    GdkPaintable* before = gtk_picture_get_paintable(model().picture());
    const auto* engine = model().engine();
    view.emit(player_input::ReloadPlayer{});
    // The reload happens on the main loop; a different engine pointer marks it done.
    ASSERT_TRUE(run_until([&] { return model().engine() != engine; }));
    EXPECT_NE(gtk_picture_get_paintable(model().picture()), before);
    // The offset set before the reload is applied to the rebuilt engine.
    EXPECT_EQ(gst_play_get_audio_video_offset(model().engine()->play_object()), 250'000'000);
}

// playbin freezes when the audio track of a paused pipeline is switched and a
// seek follows: a track chosen while paused waits until playback runs, and one
// chosen for an earlier load of the same file is dropped.
TEST_F(PlayerViewTest, ATrackChosenWhilePausedIsSwitchedWhenPlaybackRuns) {
    // Returns −1 with no current track; gst_play_get_current_audio_track hands back a new
    // reference, hence the unref.
    auto current_track = [&] {
        GstPlayAudioInfo* info = gst_play_get_current_audio_track(model().engine()->play_object());
        const int index = info ? gst_play_stream_info_get_index(GST_PLAY_STREAM_INFO(info)) : -1;
        if (info) g_object_unref(info);
        return index;
    };
    const std::string uri = media::uri(media::two_audio_streams());
    view.emit(player_input::UpdateUri{uri});
    view.emit(player_input::ChangeState{PlaybackState::Paused});
    // MediaInfoUpdated carries the load id the switch below is tied to, so both it and Paused are
    // needed.
    ASSERT_TRUE(run_until([&] {
        const auto infos = outputs->all<player_output::MediaInfoUpdated>();
        return outputs->has_state(PlaybackState::Paused) && !infos.empty();
    }));
    // A LoadId tags the load a request was made for; a later load of the same file gets a larger
    // one.
    const LoadId first_load = outputs->all<player_output::MediaInfoUpdated>().back().load;
    ASSERT_EQ(current_track(), 0);

    // The switch is tied to the current load and sent while paused, then a seek follows: the case
    // the comment above describes.
    view.emit(player_input::SwitchAudioTrack{AudioTrack::stream_index(1), first_load});
    view.emit(player_input::Seek{1.0});
    ASSERT_TRUE(run_until([&] { return !outputs->all<player_output::SeekDone>().empty() && !model().seeking(); }));
    // A speed change seeks as well, giving a second seek on the paused pipeline before the track
    // check.
    view.emit(player_input::SetSpeed{1.5});
    const std::size_t seeks = outputs->all<player_output::SeekDone>().size();
    ASSERT_TRUE(run_until([&] { return outputs->all<player_output::SeekDone>().size() > seeks; }));
    // Both seeks done and the track still 0: the switch is still held back while paused.
    EXPECT_EQ(current_track(), 0) << "switched while paused";

    view.emit(player_input::ChangeState{PlaybackState::Playing});
    // The held switch is applied once playback runs.
    ASSERT_TRUE(run_until([&] { return current_track() == 1; }));
    const std::size_t positions = outputs->all<player_output::PositionUpdated>().size();
    // More than one new position after the switch shows playback goes on rather than freezing.
    ASSERT_TRUE(run_until([&] { return outputs->all<player_output::PositionUpdated>().size() > positions + 1; }));

    // The same file again is a new load: the choice made for the old one is dropped.
    view.emit(player_input::UpdateUri{uri});
    view.emit(player_input::ChangeState{PlaybackState::Playing});
    // The switch is tied to the old load, so it must not apply to the new one.
    view.emit(player_input::SwitchAudioTrack{AudioTrack::stream_index(1), first_load});
    // Waits until the new load's media info is out and the last state is Playing, so the stale
    // switch had its chance to apply.
    ASSERT_TRUE(run_until([&] {
        const auto infos = outputs->all<player_output::MediaInfoUpdated>();
        return infos.back().load > first_load &&
               outputs->all<player_output::StateChanged>().back().new_state == PlaybackState::Playing;
    }));
    settle();
    // Still track 0 and no Error: the stale switch was dropped silently, not reported.
    EXPECT_EQ(current_track(), 0);
    EXPECT_TRUE(outputs->all<player_output::Error>().empty());
}

// The view with a short bound on an engine whose first file plays until its
// combiner's streaming thread is held for good. The hung pipeline keeps its
// combiner until the end: the new engine and every file after the hung one
// must play without it.
class HungEngineTest : public PlayerViewTest {
protected:
    // The base SetUp built a view with default settings; it is dropped and rebuilt in the same
    // window with the hold-ready combiner and a bound.
    void SetUp() override {
        PlayerViewTest::SetUp();
        view.reset();
        // A function-local static runs the registration once per process, however many hung-engine
        // tests run.
        static const bool registered = [] {
            auto status = zyr_compositor::plugin_register_static();
            EXPECT_TRUE(status.ok()) << status.error().joined();
            return true;
        }();
        (void)registered;
        // The capture is installed before the new engine exists; what it held from earlier is
        // taken out and discarded.
        zyr_test::CapturedLog::install().take();
        Builder<PlayerComponentModel> builder;
        gtk_window_set_child(window, GTK_WIDGET(builder.widget()));
        PlayerComponentInit init;
        // gst_element_factory_find returns a new reference, which Ref::take adopts.
        init.video_stream_combiner = Ref<GstElementFactory>::take(gst_element_factory_find("zyrcompositor"));
        // Short, yet long enough for a good file to reach Playing on a loaded
        // machine and in the sanitizer build: only playing answers a file asked to play.
        init.load_bound = std::chrono::milliseconds(10000);
        init.show_osd = true;
        view = std::move(builder)
                   .launch(std::move(init))
                   .forward(platform::component::Sender<PlayerComponentOutput>(outputs),
                            [](PlayerComponentOutput o) { return o; });
        // Kept only to compare against: after the give-up, the view must hold a different engine.
        hung_engine = model().engine();
        ASSERT_NE(hung_engine, nullptr);
        // The hold is attached to this engine's combiner; the engine built after the give-up has
        // no hold.
        stuck = std::make_unique<testing::CombinerHold>(*hung_engine);
        start();
    }
    // The first file plays, then the hold begins.
    void start() {
        view.emit(player_input::UpdateUri{first});
        view.emit(player_input::ChangeState{PlaybackState::Playing});
        // The first file must reach Playing before the hold starts, so it is the stop of a playing
        // file that hangs.
        ASSERT_TRUE(run_until([&] { return model().state() == PlaybackState::Playing; }));
        ASSERT_TRUE(stuck->hold());
    }
    void TearDown() override {
        // The hold is dropped before the base TearDown resets the view and destroys the window.
        stuck.reset();
        PlayerViewTest::TearDown();
    }

    // Tests expect exactly one Error: the give-up.
    std::size_t errors() const { return outputs->all<player_output::Error>().size(); }
    // Unlike has_state, only the newest state change counts.
    bool runs(PlaybackState state) const {
        const auto changes = outputs->all<player_output::StateChanged>();
        return !changes.empty() && changes.back().new_state == state;
    }
    // Whether positions still come: the file plays.
    bool keeps_playing() {
        // At least two new positions past the count now, within run_until's default wait: one
        // could already be queued before the call.
        const std::size_t positions = outputs->all<player_output::PositionUpdated>().size();
        return run_until([&] { return outputs->all<player_output::PositionUpdated>().size() > positions + 1; });
    }
    // The give-up came back to the window while the hang still holds: nothing
    // on the main loop waited for the hung pipeline, not even for a bound.
    void expect_nothing_waited_for_the_hung_pipeline() {
        // The hold must still be in force when the give-up has come back.
        EXPECT_TRUE(stuck->held());
        // The hold's watchdog ending it would mean the main loop stopped running while it waited.
        EXPECT_FALSE(stuck->ended_by_watchdog()) << "the main loop stood still: it waited for the hung pipeline";
        // A "did not stop within" line would mean something blocked for its own bound; the front()
        // in the message is only evaluated when that list is not empty.
        EXPECT_TRUE(zyr_test::CapturedLog::install().matching("did not stop within").empty())
            << zyr_test::CapturedLog::install().matching("did not stop within").front();
    }

    // A URI string, while the second file is kept as a path so tests can build both its URI and
    // the names in messages.
    const std::string first = media::uri(media::video());
    const std::filesystem::path second = media::two_audio_streams();
    // Not owned; compared by address only.
    const zyr_player_components::player::Player* hung_engine = nullptr;
    std::unique_ptr<testing::CombinerHold> stuck;
};

// The engine stops the file that plays before it starts the next one: when
// that stop hangs, it is the file that played that is named, and the file
// asked plays on a new engine.
TEST_F(HungEngineTest, AHungStopOfTheFileBeforeIsNamedAndTheFileAskedPlaysOnANewEngine) {
    // Asking for another file makes the engine stop the playing first file, which runs into the
    // hold.
    view.emit(player_input::UpdateUri{media::uri(second)});
    view.emit(player_input::ChangeState{PlaybackState::Playing});
    run_until([] { return false; }, 0.2);
    // The notice names the file whose stop is awaited by its file name only, not its full path.
    EXPECT_NE(std::string(gtk_label_get_text(model().notice_label()))
                  .find("Waiting for GStreamer to stop '" + media::video().filename().string()),
              std::string::npos)
        << gtk_label_get_text(model().notice_label());
    // Up to 60 s for a 10 s bound, leaving room for loaded machines and the sanitizer build.
    ASSERT_TRUE(run_until([&] { return errors() > 0; }, 60));
    EXPECT_NE(model().engine(), hung_engine);
    expect_nothing_waited_for_the_hung_pipeline();
    const auto error = outputs->all<player_output::Error>().at(0).error;
    // The error chain begins with the full path of the file that was playing, not the one asked.
    EXPECT_EQ(error.chain().front(), "Cannot stop '" + media::video().string() + "'");
    EXPECT_EQ(error.chain().back(), "GStreamer did not stop it within 10 s");
    // The file asked is then started on the new engine.
    EXPECT_TRUE(run_until([&] { return model().state() == PlaybackState::Playing; }, 15));
    EXPECT_TRUE(keeps_playing()) << "the file asked does not run";
    platform::gobj::OwnedString playing(gst_play_get_uri(model().engine()->play_object()));
    // gst_play_get_uri returns a new string, freed by OwnedString; it confirms the new engine has
    // the second file.
    EXPECT_EQ(std::string(playing.get()), media::uri(second));

    // A stop now ends at once, and the next file plays.
    view.emit(player_input::ChangeState{PlaybackState::Stopped});
    EXPECT_TRUE(run_until([&] { return runs(PlaybackState::Stopped); }, 5));
    view.emit(player_input::UpdateUri{first});
    view.emit(player_input::ChangeState{PlaybackState::Playing});
    EXPECT_TRUE(run_until([&] { return model().state() == PlaybackState::Playing; }, 15));
    EXPECT_TRUE(keeps_playing()) << "the next file does not run";
    // Still the one error from the give-up: no other request failed.
    EXPECT_EQ(errors(), 1u);
    // The hold still being in force shows the new engine's playback never needed it to end.
    EXPECT_TRUE(stuck->held()) << "the hang ended before the next file played";
}

// What the user asks while the view waits for the hung engine goes to no
// engine but the next one: the wait keeps its bound, the give-up names the
// file whose stop hung, and the newest request is carried out on the new engine.
struct AskedMeanwhile {
    // Becomes the test's name suffix.
    const char* name;
    // Sent while the view waits for the hung engine; `third` is another good file.
    std::function<void(Controller<PlayerComponentModel>&, const std::string& third)> ask;
    // The state the window must end in: that of the newest request.
    PlaybackState ends_in;
};

class WhileTheEngineHangs : public HungEngineTest, public ::testing::WithParamInterface<AskedMeanwhile> {};

TEST_P(WhileTheEngineHangs, TheHungFileIsNamedAndTheNewestRequestIsCarriedOut) {
    // A third good file, different from both files the fixture uses.
    const std::string third = media::uri(media::audio_only());
    view.emit(player_input::UpdateUri{media::uri(second)});
    view.emit(player_input::ChangeState{PlaybackState::Playing});
    // Long enough for the view to start waiting for the hung stop, which shows as the notice.
    run_until([] { return false; }, 0.2);
    // The window says what it waits for: the stop of the file that played.
    EXPECT_TRUE(gtk_widget_get_visible(model().notice()));
    EXPECT_NE(std::string(gtk_label_get_text(model().notice_label())).find(media::video().filename().string()),
              std::string::npos)
        << gtk_label_get_text(model().notice_label());

    // Sent while the view still waits, before the give-up.
    GetParam().ask(view, third);
    // 30 s covers the 10 s bound with room to spare.
    ASSERT_TRUE(run_until([&] { return errors() > 0; }, 30)) << "the engine was never given up";
    EXPECT_EQ(outputs->all<player_output::Error>().at(0).error.chain().front(),
              "Cannot stop '" + media::video().string() + "'");
    // A different engine means the hung one was given up and replaced.
    EXPECT_NE(model().engine(), hung_engine);
    EXPECT_TRUE(run_until([&] { return runs(GetParam().ends_in); }, 15))
        << "ended in "
        << zyr_player_components::player::playback_state_name(
               outputs->all<player_output::StateChanged>().back().new_state);
    EXPECT_EQ(model().state(), GetParam().ends_in);
    // The notice is hidden once the wait ends.
    EXPECT_FALSE(gtk_widget_get_visible(model().notice()));

    // Which check follows depends on whether the newest request was a file or a stop.
    if (GetParam().ends_in == PlaybackState::Playing) {
        EXPECT_TRUE(keeps_playing()) << "the file asked meanwhile does not run";
    } else {
        // The window is usable: the next file plays.
        view.emit(player_input::UpdateUri{first});
        view.emit(player_input::ChangeState{PlaybackState::Playing});
        EXPECT_TRUE(run_until([&] { return model().state() == PlaybackState::Playing; }, 15));
        EXPECT_TRUE(keeps_playing()) << "the next file does not run";
    }
    // The requests sent meanwhile add no errors of their own.
    EXPECT_EQ(errors(), 1u);
    EXPECT_TRUE(stuck->held());
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhileTheEngineHangs,
    ::testing::Values(
        AskedMeanwhile{"Stop",
                       [](Controller<PlayerComponentModel>& view, const std::string&) {
                           // Only a stop: the window must end stopped.
                           view.emit(player_input::ChangeState{PlaybackState::Stopped});
                       },
                       PlaybackState::Stopped},
        // A row activated, a file opened or dropped, next or previous: the window asks the view for a file.
        AskedMeanwhile{"AnotherFile",
                       [](Controller<PlayerComponentModel>& view, const std::string& third) {
                           // A new file and Playing: it must play on the new engine.
                           view.emit(player_input::UpdateUri{third});
                           view.emit(player_input::ChangeState{PlaybackState::Playing});
                       },
                       PlaybackState::Playing},
        AskedMeanwhile{"AnotherFileThenStop",
                       [](Controller<PlayerComponentModel>& view, const std::string& third) {
                           // A file, then a stop: the stop is newest, so the window must end
                           // stopped, not playing.
                           view.emit(player_input::UpdateUri{third});
                           view.emit(player_input::ChangeState{PlaybackState::Playing});
                           view.emit(player_input::ChangeState{PlaybackState::Stopped});
                       },
                       PlaybackState::Stopped}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop that the hung engine never confirms has the same bound: the window
// ends stopped with the file named, or plays the file asked after the stop.
struct AfterAHungStop {
    // Becomes the test's name suffix.
    const char* name;
    // Whether a new file is asked after the stop that hangs.
    bool another_file;
};

class WhenAStopHangs : public HungEngineTest, public ::testing::WithParamInterface<AfterAHungStop> {};

TEST_P(WhenAStopHangs, TheFileIsNamedAndTheWindowGoesOn) {
    const std::string third = media::uri(media::audio_only());
    // Stopping the playing first file runs into the hold.
    view.emit(player_input::ChangeState{PlaybackState::Stopped});
    run_until([] { return false; }, 0.2);
    // The view is now waiting for the stop, not for a file.
    EXPECT_EQ(model().awaited(), Awaited::Stop);
    EXPECT_TRUE(gtk_widget_get_visible(model().notice()));
    if (GetParam().another_file) {
        // Sent during the hung stop; it is to be carried out on the new engine.
        view.emit(player_input::UpdateUri{third});
        view.emit(player_input::ChangeState{PlaybackState::Playing});
    }
    ASSERT_TRUE(run_until([&] { return errors() > 0; }, 30)) << "the stop was never given up";
    // The error names the stopped file in either case.
    EXPECT_EQ(outputs->all<player_output::Error>().at(0).error.chain().front(),
              "Cannot stop '" + media::video().string() + "'");
    EXPECT_NE(model().engine(), hung_engine);
    if (GetParam().another_file) {
        EXPECT_TRUE(run_until([&] { return model().state() == PlaybackState::Playing; }, 15));
        EXPECT_TRUE(keeps_playing()) << "the file asked after the stop does not run";
    } else {
        // With nothing more asked, the last state reported must be Stopped.
        EXPECT_TRUE(runs(PlaybackState::Stopped));
        EXPECT_EQ(model().state(), PlaybackState::Stopped);
    }
    EXPECT_EQ(errors(), 1u);
    EXPECT_TRUE(stuck->held());
}

INSTANTIATE_TEST_SUITE_P(Table, WhenAStopHangs,
                         ::testing::Values(AfterAHungStop{"NothingMore", false}, AfterAHungStop{"AnotherFile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// While a stop hangs in the pipeline's state change, nothing the user asks may
// reach that pipeline from the main thread: a frame step or a graph would wait
// for its state lock for good. Settings are kept for the new engine, what
// belongs to the picture of the stopped file is dropped.
TEST_F(HungEngineTest, RequestsDuringAHungStopNeverReachTheHungPipeline) {
    // Counts the files in the graph directory: a graph dump would add one.
    const auto graphs = [] {
        return std::distance(std::filesystem::directory_iterator(testing::dot_dir()),
                             std::filesystem::directory_iterator());
    };
    const auto graphs_before = graphs();
    view.emit(player_input::ChangeState{PlaybackState::Stopped});
    run_until([] { return false; }, 0.2);
    // Checked before the requests so they are sent during the wait for a stop.
    ASSERT_EQ(model().awaited(), Awaited::Stop);
    // The WhileWaiting table drops frame steps and graph dumps in either wait, and seeks while a
    // stop is awaited.
    view.emit(player_input::NextFrame{});
    view.emit(player_input::DumpPipeline{"during_the_hung_stop"});
    view.emit(player_input::Seek{1.0});
    // Two volumes: only the newer, 0.3, must reach the new engine.
    view.emit(player_input::SetVolume{0.5});
    view.emit(player_input::SetVolume{0.3});
    view.emit(player_input::SetSpeed{1.5});
    view.emit(player_input::SetAudioVideoOffset{250'000'000});
    view.emit(player_input::SetSubtitleVideoOffset{-40'000'000});
    // Zoom is forwarded: it touches the view, not the pipeline.
    view.emit(player_input::SetZoom{2.0});
    // Carried out at once: it reaches no pipeline.
    EXPECT_TRUE(run_until([&] { return view_data().zoom == 2.0; }, 5));
    // The dropped seek never starts.
    EXPECT_FALSE(model().seeking());

    // Up to 60 s for the give-up, which comes after the 10 s bound.
    ASSERT_TRUE(run_until([&] { return errors() > 0; }, 60)) << "the stop was never given up";
    expect_nothing_waited_for_the_hung_pipeline();
    EXPECT_EQ(outputs->all<player_output::Error>().at(0).error.chain().front(),
              "Cannot stop '" + media::video().string() + "'");
    EXPECT_TRUE(runs(PlaybackState::Stopped));
    // The settings below are read from the engine built after the give-up.
    ASSERT_NE(model().engine(), hung_engine);
    GstPlay* play = model().engine()->play_object();
    // The newest volume, speed and both offsets were kept and applied to the new engine.
    EXPECT_DOUBLE_EQ(gst_play_get_volume(play), 0.3);
    EXPECT_DOUBLE_EQ(gst_play_get_rate(play), 1.5);
    EXPECT_EQ(gst_play_get_audio_video_offset(play), 250'000'000);
    EXPECT_EQ(gst_play_get_subtitle_video_offset(play), -40'000'000);
    // The seek dropped during the wait does not start on the new engine either.
    EXPECT_FALSE(model().seeking());
    // The graph dump was dropped, not merely delayed.
    EXPECT_EQ(graphs(), graphs_before) << "a graph was written during the wait";
}

// What each request does while the view waits, by what it waits for.
struct WaitCase {
    // Becomes the test's name suffix.
    const char* name;
    // One sample of each kind of input; only the kind, not the values, decides the outcome.
    PlayerComponentInput input;
    // The expected handling while a file load is awaited.
    WhileWaiting for_a_file;
    // The expected handling while a stop is awaited.
    WhileWaiting for_a_stop;
};

class WhileWaitingTable : public ::testing::TestWithParam<WaitCase> {};

// while_waiting is a pure decision, checked here without a view or engine.
TEST_P(WhileWaitingTable, SaysWhatTheRequestDoes) {
    EXPECT_EQ(while_waiting(GetParam().input, Awaited::Load), GetParam().for_a_file);
    EXPECT_EQ(while_waiting(GetParam().input, Awaited::Stop), GetParam().for_a_stop);
}

// Short names keep each row of the table on one or two lines.
constexpr WhileWaiting kForward = WhileWaiting::Forward;
constexpr WhileWaiting kKeep = WhileWaiting::Keep;
constexpr WhileWaiting kDrop = WhileWaiting::Drop;

// Seek and SwitchAudioTrack are kept while a load is awaited but dropped while a stop is;
// NextFrame and DumpPipeline are dropped in both; view-only inputs such as zoom are forwarded in
// both.
INSTANTIATE_TEST_SUITE_P(
    Table, WhileWaitingTable,
    ::testing::Values(WaitCase{"UpdateUri", player_input::UpdateUri{"file:///a.mkv"}, kKeep, kKeep},
                      WaitCase{"ChangeState", player_input::ChangeState{PlaybackState::Paused}, kKeep, kKeep},
                      WaitCase{"SwitchAudioTrack", player_input::SwitchAudioTrack{AudioTrack::disable()}, kKeep, kDrop},
                      WaitCase{"Seek", player_input::Seek{1.0}, kKeep, kDrop},
                      WaitCase{"NextFrame", player_input::NextFrame{}, kDrop, kDrop},
                      WaitCase{"SetVolume", player_input::SetVolume{0.5}, kKeep, kKeep},
                      WaitCase{"SetSpeed", player_input::SetSpeed{2.0}, kKeep, kKeep},
                      WaitCase{"DumpPipeline", player_input::DumpPipeline{"graph"}, kDrop, kDrop},
                      WaitCase{"SetZoomRelative", player_input::SetZoomRelative{0.2}, kForward, kForward},
                      WaitCase{"SetZoom", player_input::SetZoom{2.0}, kForward, kForward},
                      WaitCase{"SetAudioVideoOffset", player_input::SetAudioVideoOffset{1}, kKeep, kKeep},
                      WaitCase{"SetSubtitleVideoOffset", player_input::SetSubtitleVideoOffset{1}, kKeep, kKeep},
                      WaitCase{"SetOverlayVisible", player_input::SetOverlayVisible{true}, kForward, kForward},
                      WaitCase{"RequestOverlayRedraw", player_input::RequestOverlayRedraw{}, kForward, kForward},
                      WaitCase{"ReloadPlayer", player_input::ReloadPlayer{}, kForward, kForward},
                      WaitCase{"PrivateMessage", player_input::PrivateMessage{player_private::ViewResized{}}, kForward,
                               kForward},
                      WaitCase{"GiveUpEngine", player_input::GiveUpEngine{}, kForward, kForward}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the paintable sink there is no engine: the construction error is
// reported once and every input is ignored.
TEST(PlayerViewWithoutSink, ReportsTheErrorAndIgnoresInputs) {
    // GStreamer and GTK are set up without the paintable sink registration that
    // testing::init_playback does.
    zyr_test::init_gtk();
    gst_init(nullptr, nullptr);
    // Another test in this process may have registered the sink; then its absence cannot be tested
    // and the test skips.
    if (auto* factory = gst_element_factory_find("gtk4paintablesink")) {
        // gst_element_factory_find gave a new reference, released before skipping.
        gst_object_unref(factory);
        GTEST_SKIP() << "the paintable sink is registered in this process already";
    }
    auto outputs = std::make_shared<OutputLog>();
    Controller<PlayerComponentModel> view = Builder<PlayerComponentModel>()
                                                .launch(PlayerComponentInit{})
                                                .forward(platform::component::Sender<PlayerComponentOutput>(outputs),
                                                         [](PlayerComponentOutput o) { return o; });
    ASSERT_TRUE(run_until([&] { return !outputs->outputs.empty(); }));
    // Exactly one output: the Initialized carrying the error.
    ASSERT_EQ(outputs->outputs.size(), 1u);
    const auto& initialized = std::get<player_output::Initialized>(outputs->outputs[0]);
    ASSERT_TRUE(initialized.error.has_value());
    // The error names the sink factory that could not be used.
    EXPECT_EQ(initialized.error->joined(), "Failed to create element from factory 'gtk4paintablesink'");
    EXPECT_EQ(view.model().engine(), nullptr);
    // The inputs below would each produce output or a new engine on a working view.
    view.emit(player_input::ReloadPlayer{});
    view.emit(player_input::SetSpeed{2.0});
    view.emit(player_input::SetZoom{3.0});
    // Time for any reaction to the inputs to show.
    run_until([] { return false; }, 0.2);
    // Still the one output: every input was ignored.
    EXPECT_EQ(outputs->outputs.size(), 1u);
    EXPECT_EQ(view.model().engine(), nullptr);
}

// The notice and the overlay follow the state; driven through the component's
// own handlers with engine messages, as the bus watch delivers them.
class NullInbox final : public platform::component::detail::Inbox<PlayerComponentInput> {
public:
    // Accepts and discards the model's inputs to itself, so only the update calls made by the test
    // drive it.
    bool push(PlayerComponentInput&&) override { return true; }
    bool closed() const override { return false; }
};
// Accepts and discards outputs; the Notice test only inspects widgets.
class NullOutputs final : public platform::component::detail::Inbox<PlayerComponentOutput> {
public:
    bool push(PlayerComponentOutput&&) override { return true; }
    bool closed() const override { return false; }
};
// Accepts and discards the commands the model would send to its engine.
class NullCommands final : public platform::component::detail::Inbox<PlayerMessage> {
public:
    bool push(PlayerMessage&&) override { return true; }
    bool closed() const override { return false; }
};

// One row of the notice table.
struct NoticeCase {
    // Becomes the test's name suffix.
    const char* name;
    // The engine state delivered to the model.
    PlaybackState state;
    // What the test asks through SetOverlayVisible.
    bool overlay_wanted;
    // Whether a Seek is sent before the state, making the model seek.
    bool seeking;
    // The expected visibility of the overlay's drawing area.
    bool overlay_shown;
    // The expected visibility of the notice; the spinner must spin exactly when it shows.
    bool notice_shown;
    // The expected notice text, also checked when the notice is hidden.
    const char* label;
};

class Notice : public ::testing::TestWithParam<NoticeCase> {};

// The model is built without a running component, so each update runs at once and in the order
// written.
TEST_P(Notice, FollowsTheState) {
    testing::init_playback();
    const NoticeCase& c = GetParam();
    PlayerComponentModel::Sender sender(
        platform::component::Sender<PlayerComponentInput>(std::make_shared<NullInbox>()),
        platform::component::Sender<PlayerComponentOutput>(std::make_shared<NullOutputs>()),
        platform::component::Sender<PlayerMessage>(std::make_shared<NullCommands>()));
    // init_root's widget is floating; ref_sink makes the test its owner for the model's whole
    // life.
    auto root = Ref<GtkOverlay>::ref_sink(PlayerComponentModel::init_root());
    PlayerComponentInit init;
    init.show_osd = true;
    PlayerComponentModel model(std::move(init), root.get(), sender);
    model.update(player_input::SetOverlayVisible{c.overlay_wanted}, sender);
    // The Seek only sets the seeking flag here: its command goes to the null inbox.
    if (c.seeking) model.update(player_input::Seek{1.0}, sender);
    // A state change with no previous state, shaped as the engine's bus messages arrive.
    model.update_cmd(zyr_player_components::player::player_message::StateChanged{std::nullopt, c.state}, sender);
    // view() applies the model's state to the widgets; the checks below read them afterwards.
    model.view();
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(model.drawing_area())), c.overlay_shown);
    EXPECT_EQ(gtk_widget_get_visible(model.notice()), c.notice_shown);
    // The spinner spins exactly when the notice shows.
    EXPECT_EQ(gtk_spinner_get_spinning(model.spinner()), c.notice_shown);
    EXPECT_STREQ(gtk_label_get_text(model.notice_label()), c.label);
}

// The overlay shows in Paused, Playing and Buffering when wanted, never in Stopped or Error; the
// notice shows only in Buffering; its label reads "Seeking..." whenever a seek is outstanding.
INSTANTIATE_TEST_SUITE_P(
    Table, Notice,
    ::testing::Values(
        NoticeCase{"Stopped", PlaybackState::Stopped, true, false, false, false, "Buffering..."},
        NoticeCase{"Error", PlaybackState::Error, true, false, false, false, "Buffering..."},
        NoticeCase{"Paused", PlaybackState::Paused, true, false, true, false, "Buffering..."},
        NoticeCase{"PlayingOverlayNotWanted", PlaybackState::Playing, false, false, false, false, "Buffering..."},
        NoticeCase{"Buffering", PlaybackState::Buffering, true, false, true, true, "Buffering..."},
        NoticeCase{"BufferingWhileSeeking", PlaybackState::Buffering, false, true, false, true, "Seeking..."},
        NoticeCase{"PlayingWhileSeeking", PlaybackState::Playing, true, true, true, false, "Seeking..."}),
    [](const auto& info) { return std::string(info.param.name); });

// The component's own inputs, kept as they are sent.
class InputLog final : public platform::component::detail::Inbox<PlayerComponentInput> {
public:
    // Keeps what the model sends to itself, such as a timer's EngineUnanswered, which the test may
    // pass back by hand.
    bool push(PlayerComponentInput&& input) override {
        inputs.push_back(std::move(input));
        return true;
    }
    // The log never reports itself closed.
    bool closed() const override { return false; }
    // Whether the bound of the view's `wait`-th wait for its engine passed.
    bool gave_up(std::uint64_t wait) const {
        // Any EngineUnanswered carrying that wait number counts, whenever it was sent.
        for (const auto& input : inputs)
            if (auto* m = std::get_if<player_input::PrivateMessage>(&input))
                if (auto* unanswered = std::get_if<player_private::EngineUnanswered>(&m->message))
                    if (unanswered->wait == wait) return true;
        return false;
    }
    // Appended in the order the model sends.
    std::vector<PlayerComponentInput> inputs;
};

// The error of the file before, reported after the next file was asked, is no
// answer for the next one: its wait for the engine goes on, and gives up.
TEST(LoadWatch, AnEarlierLoadsErrorLeavesTheNextLoadWatched) {
    // No engine runs here: the model is fed engine messages by hand.
    testing::init_playback();
    auto inputs = std::make_shared<InputLog>();
    PlayerComponentModel::Sender sender(
        platform::component::Sender<PlayerComponentInput>(inputs),
        platform::component::Sender<PlayerComponentOutput>(std::make_shared<NullOutputs>()),
        platform::component::Sender<PlayerMessage>(std::make_shared<NullCommands>()));
    auto root = Ref<GtkOverlay>::ref_sink(PlayerComponentModel::init_root());
    PlayerComponentInit init;
    // A short bound, so the give-up comes within the test's 10 s wait.
    init.load_bound = std::chrono::milliseconds(300);
    PlayerComponentModel model(std::move(init), root.get(), sender);
    const std::string uri = media::uri(media::video());
    namespace pm = zyr_player_components::player::player_message;
    model.update(player_input::UpdateUri{uri}, sender);
    model.update(player_input::ChangeState{PlaybackState::Playing}, sender);
    // Load 1 reports Playing, answering its wait.
    model.update_cmd(pm::StateChanged{std::nullopt, PlaybackState::Playing, 1}, sender);
    // The same file again is a second load, with a second wait for the engine.
    model.update(player_input::UpdateUri{uri}, sender);
    model.update(player_input::ChangeState{PlaybackState::Playing}, sender);
    // This Error is tagged with load 1, so it is no answer for load 2.
    model.update_cmd(pm::Error{platform::Error("Failed to play"), 1}, sender);
    // The second wait's bound passes and the model sends EngineUnanswered for wait 2.
    EXPECT_TRUE(run_until([&] { return inputs->gave_up(2); }, 10));
}

// Which file the give-up names, by what the engine reported before it went
// silent; driven with the engine's messages as the bus watch delivers them.
struct SilenceCase {
    // Becomes the test's name suffix.
    const char* name;
    // Reported after the second file was asked (load 2), the first having played (load 1).
    std::vector<PlayerMessage> reported;
    // Read as a string to pick the expected path: "first" for the file whose stop hung, else the
    // file asked.
    const char* named;  // "first" or "second"
    // The start of the error's first link, before the quoted path.
    const char* error;
    // Checked as a prefix of the error's last link.
    const char* cause;
};

class GiveUp : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(GiveUp, NamesTheFileTheEngineHangsOn) {
    testing::init_playback();
    auto inputs = std::make_shared<InputLog>();
    auto outputs = std::make_shared<OutputLog>();
    PlayerComponentModel::Sender sender(platform::component::Sender<PlayerComponentInput>(inputs),
                                        platform::component::Sender<PlayerComponentOutput>(outputs),
                                        platform::component::Sender<PlayerMessage>(std::make_shared<NullCommands>()));
    auto root = Ref<GtkOverlay>::ref_sink(PlayerComponentModel::init_root());
    PlayerComponentInit init;
    // 300 ms makes the give-up come quickly.
    init.load_bound = std::chrono::milliseconds(300);
    PlayerComponentModel model(std::move(init), root.get(), sender);
    const std::filesystem::path first = media::video();
    const std::filesystem::path second = media::audio_only();
    namespace pm = zyr_player_components::player::player_message;
    model.update(player_input::UpdateUri{media::uri(first)}, sender);
    model.update(player_input::ChangeState{PlaybackState::Playing}, sender);
    // Load 1 goes Buffering, then Playing: the first file played.
    model.update_cmd(pm::StateChanged{std::nullopt, PlaybackState::Buffering, 1}, sender);
    model.update_cmd(pm::StateChanged{PlaybackState::Buffering, PlaybackState::Playing, 1}, sender);
    model.update(player_input::UpdateUri{media::uri(second)}, sender);
    model.update(player_input::ChangeState{PlaybackState::Playing}, sender);
    // Each row's message is copied from the parameter, then moved into the model.
    for (PlayerMessage message : GetParam().reported) model.update_cmd(std::move(message), sender);
    // None of the rows answers the wait for load 2.
    ASSERT_EQ(model.awaited(), Awaited::Load);
    // The give-up is sent to the input log, not to the model.
    ASSERT_TRUE(run_until([&] { return inputs->gave_up(2); }, 10));
    // The model handles the give-up only when it is delivered by hand, and only then reports the
    // error.
    model.update(player_input::PrivateMessage{player_private::EngineUnanswered{2}}, sender);
    const auto errors = outputs->all<player_output::Error>();
    // A single give-up, a single error.
    ASSERT_EQ(errors.size(), 1u);
    const std::filesystem::path& named = std::string(GetParam().named) == "first" ? first : second;
    EXPECT_EQ(errors[0].error.chain().front(), std::string(GetParam().error) + " '" + named.string() + "'");
    // rfind from position 0 only matches at the start: a prefix check.
    EXPECT_EQ(errors[0].error.chain().back().rfind(GetParam().cause, 0), 0u) << errors[0].error.joined();
    // A file whose own start never came is not asked again; one stuck behind the stop before is.
    const bool asked_again = std::string(GetParam().named) == "first";
    EXPECT_EQ(model.awaited(), asked_again ? Awaited::Load : Awaited::Nothing);
    if (asked_again) {
        // gst_play_get_uri returns a new string, freed by OwnedString; it shows the second file
        // went to the new engine.
        platform::gobj::OwnedString uri(gst_play_get_uri(model.engine()->play_object()));
        EXPECT_EQ(std::string(uri.get()), media::uri(second));
    }
}

namespace pm = zyr_player_components::player::player_message;

// Rows: nothing reported leaves the first file's stop hanging; once load 1 reports Stopped, the
// second file is the one that never started; Buffering or Paused of load 2 still counts as not
// started, since Playing was asked.
INSTANTIATE_TEST_SUITE_P(
    Table, GiveUp,
    ::testing::Values(SilenceCase{"NothingAfterTheAsk", {}, "first", "Cannot stop", "GStreamer did not stop it"},
                      SilenceCase{"TheFileBeforeStopped",
                                  {pm::StateChanged{PlaybackState::Playing, PlaybackState::Stopped, 1}},
                                  "second",
                                  "Cannot play",
                                  "GStreamer did not start it"},
                      // Paused is no answer when playing was asked: a pipeline whose decoder hangs stays there.
                      SilenceCase{"PausedOfTheFileAsked",
                                  {pm::StateChanged{PlaybackState::Playing, PlaybackState::Stopped, 1},
                                   pm::StateChanged{PlaybackState::Stopped, PlaybackState::Buffering, 2},
                                   pm::StateChanged{PlaybackState::Buffering, PlaybackState::Paused, 2}},
                                  "second",
                                  "Cannot play",
                                  "GStreamer did not start it"},
                      // Buffering comes before the play library asks the pipeline to pause: no answer.
                      SilenceCase{"BufferingOfTheFileAsked",
                                  {pm::StateChanged{PlaybackState::Playing, PlaybackState::Stopped, 1},
                                   pm::StateChanged{PlaybackState::Stopped, PlaybackState::Buffering, 2}},
                                  "second",
                                  "Cannot play",
                                  "GStreamer did not start it"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zyr_player_components::ui::player
