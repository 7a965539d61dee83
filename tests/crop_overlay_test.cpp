// The crop overlay drawn on a cairo image surface: veil, cleared cut, handle
// squares, and nothing at all while the view has no geometry.
#include "src/app/crop_overlay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/captured_log.h"
#include "tests/support/gtk_init.h"

namespace zyr_player::app {
namespace {

using application::editor::Rectangle;
using application::editor::state::SharedEditorState;
using zyr_player_components::ui::player::ViewData;

// The view size in pixels; every canvas is this size, and `empty()` scans exactly this area.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// Fields are in the order of the bytes of an ARGB32 word, from the most significant down, matching
// the shifts in `Canvas::at`.
struct Pixel {
    std::uint8_t a, r, g, b;
};

class Canvas {
public:
    Canvas()
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)), cr_(cairo_create(surface_)) {}
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr() const { return cr_; }
    // cairo ARGB32 stores each pixel as one native-endian 32-bit word with alpha in the top byte,
    // so reading the word and shifting gives a, r, g, b on any byte order; the flush makes pending
    // drawing visible before the raw data is read.
    Pixel at(int x, int y) const {
        cairo_surface_flush(surface_);
        const unsigned char* row =
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    }
    // True only if every pixel has alpha 0, which means nothing at all was drawn.
    bool empty() const {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (at(x, y).a != 0) return false;
        return true;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

bool transparent(Pixel p) { return p.a == 0; }
// ARGB32 is premultiplied, so r, g and b equal to alpha means the veil's colour is full white at
// partial opacity; two alphas are accepted so either rounding of the blend passes.
bool veiled(Pixel p) { return (p.a == 178 || p.a == 179) && p.r == p.a && p.g == p.a && p.b == p.a; }
bool white(Pixel p) { return p.a == 255 && p.r == 255 && p.g == 255 && p.b == 255; }
bool black(Pixel p) { return p.a == 255 && p.r == 0 && p.g == 0 && p.b == 0; }

// A 320 x 240 picture letter-boxed at (40, 30) in a 400 x 300 view, as the player lays it out at zoom 1.
ViewData letterboxed() {
    ViewData view;
    view.zoom = 1.0;
    view.video_dimensions = GstVideoRectangle{0, 0, 320, 240};
    view.paintable_rect = GstVideoRectangle{0, 0, 320, 240};
    view.video_rect = GstVideoRectangle{40, 30, 320, 240};
    return view;
}

// The callback given to the shared state does nothing here, and the cut is set in picture
// coordinates before any draw maps it to the screen.
std::shared_ptr<SharedEditorState> state_with_cut(Rectangle cut) {
    auto shared = std::make_shared<SharedEditorState>([](auto) {});
    shared->state.set_edit_rect(cut);
    return shared;
}

TEST(CropOverlay, VeilsThePictureClearsTheCutAndDrawsNineHandles) {
    Canvas canvas;
    ViewData view = letterboxed();
    auto shared = state_with_cut(Rectangle({100, 50}, {300, 200}));  // (140, 80)-(340, 230) on screen
    draw_editor_overlay(canvas.cr(), view, shared);

    EXPECT_TRUE(transparent(canvas.at(10, 10)));    // beside the picture
    EXPECT_TRUE(transparent(canvas.at(380, 290)));  // below and right of it
    EXPECT_TRUE(veiled(canvas.at(50, 40)));         // on the picture, outside the cut
    EXPECT_TRUE(veiled(canvas.at(350, 250)));
    // (200, 120) is well inside the screen cut (140, 80)-(340, 230) and away from all its edges.
    EXPECT_TRUE(transparent(canvas.at(200, 120)));  // inside the cut, off the handles
    // One column inside the cut's left edge and 30 rows below its top, where no square is
    // expected.
    EXPECT_TRUE(transparent(canvas.at(141, 81 + 30)));

    int squares = 0;
    for (const Rectangle& r : shared->state.handle_rects()) {
        // At zoom 1 with a 320 x 240 picture shown at 320 x 240, the scale is 1, so each square is
        // 25 screen pixels wide.
        ASSERT_EQ(r.width(), 25.0);
        const int cx = static_cast<int>(r.min.x + r.width() / 2);
        const int cy = static_cast<int>(r.min.y + r.height() / 2);
        EXPECT_TRUE(white(canvas.at(cx, cy))) << cx << "," << cy;
        // The first whole column inside the square and its last row must be black: a white square
        // with a black border.
        EXPECT_TRUE(black(canvas.at(static_cast<int>(std::ceil(r.min.x)), cy))) << cx << "," << cy;
        EXPECT_TRUE(black(canvas.at(cx, static_cast<int>(std::floor(r.max.y - 1.0))))) << cx << "," << cy;
        ++squares;
    }
    EXPECT_EQ(squares, 9);
    // The se square is the first and lies inside the corner: (340 - 25, 230 - 25) to (340, 230).
    EXPECT_EQ(shared->state.handle_rects()[0], Rectangle({315, 205}, {340, 230}));  // se, inside the corner
}

TEST(CropOverlay, ZeroSizedCutStillVeilsAndKeepsTheLastSquares) {
    Canvas canvas;
    ViewData view = letterboxed();
    auto shared = state_with_cut(Rectangle({100, 50}, {300, 200}));
    draw_editor_overlay(canvas.cr(), view, shared);
    const auto squares = shared->state.handle_rects();

    Canvas again;
    // A cut with min equal to max has no area.
    shared->state.set_edit_rect(Rectangle({100, 50}, {100, 50}));
    draw_editor_overlay(again.cr(), view, shared);
    // The squares are not laid out again for an empty cut; they stay where the first draw put
    // them.
    EXPECT_EQ(shared->state.handle_rects(), squares);
    // With nothing to clear, the veil covers the former inside of the cut as well.
    EXPECT_TRUE(veiled(again.at(200, 120)));
    // (327, 217) lies in the kept se square (315, 205)-(340, 230).
    EXPECT_TRUE(white(again.at(327, 217)));
}

TEST(CropOverlay, DrawsNothingWithoutAGeometry) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer.
        void (*change)(ViewData&);
    };
    const Case cases[] = {
        {"no video rectangle", [](ViewData& v) { v.video_rect.reset(); }},
        {"video of width 0", [](ViewData& v) { v.video_rect->w = 0; }},
        {"video of height 0", [](ViewData& v) { v.video_rect->h = 0; }},
        {"no paintable", [](ViewData& v) { v.paintable_rect.reset(); }},
        {"paintable of width 0", [](ViewData& v) { v.paintable_rect->w = 0; }},
        {"not zoomed yet", [](ViewData& v) { v.zoom = 0.0; }},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        ViewData view = letterboxed();
        c.change(view);
        auto shared = state_with_cut(Rectangle({100, 50}, {300, 200}));
        draw_editor_overlay(canvas.cr(), view, shared);
        EXPECT_TRUE(canvas.empty()) << c.name;
        // A view without geometry must leave the state's scale finite and positive, so no division
        // by a zero size leaks into it.
        EXPECT_TRUE(std::isfinite(shared->state.scale()) && shared->state.scale() > 0.0) << c.name;
        for (const Rectangle& r : shared->state.handle_rects())
            EXPECT_TRUE(std::isfinite(r.min.x) && std::isfinite(r.max.y)) << c.name;
    }
}

TEST(CropOverlay, TakesTheMappingFromTheViewAtEveryZoom) {
    namespace player = zyr_player_components::ui::player;
    struct Case {
        double zoom;
        double scale;
        double offset_x;
    };
    // 320 x 240 in a 400 x 300 view: fitted at 1.25, then zoomed.
    const Case cases[] = {{1.0, 1.25, 0.0}, {2.0, 2.5, 0.0}};
    for (const Case& c : cases) {
        const player::ViewGeometry g = player::compute_view_geometry(c.zoom, 320, 240, kWidth, kHeight);
        ViewData view;
        view.zoom = c.zoom;
        view.video_dimensions = GstVideoRectangle{0, 0, 320, 240};
        view.paintable_rect = g.paintable_rect;
        view.video_rect = g.video_rect;
        auto shared = state_with_cut(Rectangle({0, 0}, {320, 240}));
        Canvas canvas;
        draw_editor_overlay(canvas.cr(), view, shared);
        EXPECT_DOUBLE_EQ(shared->state.scale(), c.scale) << c.zoom;
        EXPECT_EQ(shared->state.offset().x, c.offset_x) << c.zoom;
        EXPECT_EQ(shared->state.image_rect(), Rectangle({0, 0}, {320, 240}));
        // The se square sits in the picture's corner on screen.
        EXPECT_EQ(shared->state.handle_rects()[0].max.x, 320 * c.scale) << c.zoom;
    }
}

TEST(CropOverlay, GivesTheViewTheCursorOfTheHandleUnderThePointer) {
    zyr_test::init_gtk();
    // `ref_sink` takes ownership of the new widget's floating reference.
    auto widget = platform::gobj::Ref<GtkWidget>::ref_sink(gtk_drawing_area_new());
    ViewData view = letterboxed();
    // The overlay sets its cursor on the widgets listed here.
    view.cursor_widgets = {widget};
    auto shared = state_with_cut(Rectangle({100, 50}, {300, 200}));
    Canvas canvas;
    draw_editor_overlay(canvas.cr(), view, shared);  // lays the handles out

    // (327, 217) is inside the se square at (315, 205)-(340, 230).
    shared->state.on_pointer_motion(327, 217);  // on the se square
    // The cursor is applied during a draw, not at the motion itself.
    draw_editor_overlay(canvas.cr(), view, shared);
    GdkCursor* cursor = gtk_widget_get_cursor(widget.get());
    ASSERT_TRUE(cursor);
    EXPECT_STREQ(gdk_cursor_get_name(cursor), "se-resize");

    // Inside the cut but off every square.
    shared->state.on_pointer_motion(200, 120);
    draw_editor_overlay(canvas.cr(), view, shared);
    EXPECT_FALSE(gtk_widget_get_cursor(widget.get()));  // the view's own: none
}

TEST(CropOverlay, StateGoneDrawsNothing) {
    auto& log = zyr_test::CapturedLog::install();
    // Drops whatever earlier tests logged, so the count below sees only this draw.
    log.take();
    Canvas canvas;
    ViewData view = letterboxed();
    // The shared state is a temporary destroyed at the end of this statement, so the weak pointer
    // is already expired when drawn with.
    std::weak_ptr<SharedEditorState> gone = state_with_cut(Rectangle({100, 50}, {300, 200}));
    draw_editor_overlay(canvas.cr(), view, gone);
    EXPECT_TRUE(canvas.empty());
    // An expired state is reported once at DEBUG level.
    EXPECT_EQ(log.matching("DEBUG [zyr_player::app] Failed to upgrade `editor_state`").size(), 1u);
}

}  // namespace
}  // namespace zyr_player::app
