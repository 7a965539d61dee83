// The crop overlay's state without widgets: handle layout, hit test, the drag
// rules with their clamps, and what the state asks of the main window.
#include "src/application/editor/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zyr_player::application::editor::state {
namespace {

// The state with its requests written down as short strings.
struct Fixture {
    std::vector<std::string> sent;
    EditorState state{[this](EditorEvent e) {
        if (std::holds_alternative<EditorUpdate>(e))
            sent.push_back("Update");
        else if (std::holds_alternative<EditorRedrawRequest>(e))
            sent.push_back("Redraw");
        else
            sent.push_back("CutRect" + rect_text(std::get<EditorUpdateCutRect>(e).rect));
    }};

    Fixture(Rectangle picture, Rectangle cut, double scale = 1.0, Point offset = {}) {
        state.set_image_rect(picture);
        state.set_scale(scale);
        state.set_offset(offset);
        state.set_edit_rect(cut);
        state.update_handles();
    }

    const EditHandle& handle(HandlePosition position) const {
        for (const EditHandle& h : state.handles())
            if (h.position == position) return h;
        throw std::logic_error("no such handle");
    }
    Point centre_of(HandlePosition position) const {
        const Rectangle& r = handle(position).rect;
        return {(r.min.x + r.max.x) / 2.0, (r.min.y + r.max.y) / 2.0};
    }
    // Presses on the handle's centre and drags through the given offsets, in view pixels.
    void drag(HandlePosition position, const std::vector<Point>& offsets) {
        const Point at = centre_of(position);
        state.on_pointer_motion(at.x, at.y);
        ASSERT_TRUE(state.on_drag_begin(at.x, at.y));
        for (const Point& o : offsets) state.on_drag_update(o.x, o.y);
        const Point last = offsets.empty() ? Point{} : offsets.back();
        state.on_drag_end(last.x, last.y);
    }
};

const Rectangle hd({0, 0}, {1920, 1080});
const Rectangle cut({500, 300}, {1100, 700});
constexpr double far = 100000.0;

TEST(EditorState, FreshStateLaysNothingOutAndIgnoresDrags) {
    std::vector<EditorEvent> sent;
    EditorState state([&](EditorEvent e) { sent.push_back(e); });
    state.update_handles();
    for (const Rectangle& r : state.handle_rects()) EXPECT_EQ(r, Rectangle());
    state.on_pointer_motion(0.0, 0.0);
    state.on_pointer_motion(10.0, 10.0);
    EXPECT_FALSE(state.handle_at_pointer());
    EXPECT_FALSE(state.on_drag_begin(10.0, 10.0));
    EXPECT_FALSE(state.on_drag_update(50.0, 50.0));
    EXPECT_FALSE(state.on_drag_end(50.0, 50.0));
    EXPECT_EQ(state.edit_rect(), Rectangle());
    EXPECT_TRUE(sent.empty());
}

TEST(EditorState, LaysHandlesOutInsideTheRectangleOnScreen) {
    struct Case {
        Rectangle cut;
        double scale;
        Point offset;
        HandlePosition position;
        Rectangle square;
    };
    using enum HandlePosition;
    const Rectangle wide({0, 0}, {1000, 500});
    const Case cases[] = {
        {wide, 1.0, {}, TopLeft, {{0, 0}, {25, 25}}},
        {wide, 1.0, {}, Right, {{975, 237.5}, {1000, 262.5}}},
        {wide, 1.0, {}, Center, {{487.5, 237.5}, {512.5, 262.5}}},
        {wide, 1.0, {}, BottomLeft, {{0, 475}, {25, 500}}},
        // On screen at half size, 10 px right and 20 px down.
        {wide, 0.5, {10, 20}, BottomRight, {{485, 245}, {510, 270}}},
        {wide, 0.5, {10, 20}, Top, {{247.5, 20}, {272.5, 45}}},
        // Narrower than the limit: the side follows the smaller side, truncated.
        {Rectangle({0, 0}, {300, 12.7}), 1.0, {}, TopLeft, {{0, 0}, {12, 12}}},
    };
    for (const Case& c : cases) {
        Fixture f(hd, c.cut, c.scale, c.offset);
        EXPECT_EQ(f.handle(c.position).rect, c.square) << rect_text(c.cut) << " scale " << c.scale;
    }
}

TEST(EditorState, GeometryWithoutSizeKeepsTheSquares) {
    // Before the view reports its geometry the scale may be 0 or not a number:
    // no square may then come out empty or NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double scale : {0.0, nan, inf}) {
        Fixture f(hd, cut);
        const auto before = f.state.handle_rects();
        f.state.set_scale(scale);
        f.state.update_handles();
        EXPECT_EQ(f.state.handle_rects(), before) << scale;
    }
    Fixture empty(hd, Rectangle({5, 5}, {5, 600}));
    for (const Rectangle& r : empty.state.handle_rects()) EXPECT_EQ(r, Rectangle());
}

TEST(EditorState, CoincidingSquaresAreHitInListOrder) {
    // 20 px wide: the left, centre and right columns are one column.
    Fixture f(hd, Rectangle({100, 100}, {120, 600}));
    EXPECT_EQ(f.handle(HandlePosition::Right).rect, Rectangle({100, 340}, {120, 360}));
    struct Case {
        Point pointer;
        HandlePosition expected;
    };
    const Case cases[] = {
        {{110, 110}, HandlePosition::TopRight},
        {{110, 350}, HandlePosition::Right},
        {{110, 590}, HandlePosition::BottomRight},
    };
    for (const Case& c : cases) {
        f.state.on_pointer_motion(c.pointer.x, c.pointer.y);
        auto hit = f.state.handle_at_pointer();
        ASSERT_TRUE(hit);
        EXPECT_EQ(f.state.handles()[*hit].position, c.expected) << point_text(c.pointer);
    }
}

TEST(EditorState, PointOnASquaresBorderIsOutside) {
    Fixture f(hd, Rectangle({0, 0}, {1000, 500}));  // TopLeft is (0, 0)-(25, 25)
    for (Point p : {Point{25, 10}, Point{0, 10}, Point{10, 25}, Point{10, 0}, Point{25, 25}}) {
        f.state.on_pointer_motion(p.x, p.y);
        EXPECT_FALSE(f.state.handle_at_pointer()) << point_text(p);
    }
    f.state.on_pointer_motion(24.9, 0.1);
    EXPECT_TRUE(f.state.handle_at_pointer());
}

struct DragCase {
    const char* name;
    Rectangle picture;
    Rectangle start;
    HandlePosition handle;
    std::vector<Point> offsets;
    Rectangle expected;
};

TEST(EditorState, DragsStopAtThePictureTheMinimumAndTheEncodingLimit) {
    using enum HandlePosition;
    const Rectangle huge({0, 0}, {10000, 10000});
    const DragCase cases[] = {
        {"se out", hd, cut, BottomRight, {{far, far}}, {{500, 300}, {1920, 1080}}},
        {"se in", hd, cut, BottomRight, {{-far, -far}}, {{500, 300}, {600, 400}}},
        {"nw out", hd, cut, TopLeft, {{-far, -far}}, {{0, 0}, {1100, 700}}},
        {"nw in", hd, cut, TopLeft, {{far, far}}, {{1000, 600}, {1100, 700}}},
        {"e out", hd, cut, Right, {{far, far}}, {{500, 300}, {1920, 700}}},
        {"e in", hd, cut, Right, {{-far, -far}}, {{500, 300}, {600, 700}}},
        {"n out", hd, cut, Top, {{far, -far}}, {{500, 0}, {1100, 700}}},
        {"n in", hd, cut, Top, {{-far, far}}, {{500, 600}, {1100, 700}}},
        {"sw out", hd, cut, BottomLeft, {{-far, far}}, {{0, 300}, {1100, 1080}}},
        {"sw in", hd, cut, BottomLeft, {{far, -far}}, {{1000, 300}, {1100, 400}}},
        {"ne out", hd, cut, TopRight, {{far, -far}}, {{500, 0}, {1920, 700}}},
        {"ne in", hd, cut, TopRight, {{-far, far}}, {{500, 600}, {600, 700}}},
        {"move", hd, cut, Center, {{40, -30}}, {{540, 270}, {1140, 670}}},
        {"move right down", hd, cut, Center, {{far, far}}, {{1320, 680}, {1920, 1080}}},
        {"move left up", hd, cut, Center, {{-far, -far}}, {{0, 0}, {600, 400}}},
        {"e at the limit", huge, Rectangle({0, 0}, {1000, 500}), Right, {{far, 0}}, {{0, 0}, {8192, 500}}},
        {"se at the limit", huge, Rectangle({0, 0}, {1000, 500}), BottomRight, {{far, far}}, {{0, 0}, {8192, 8192}}},
        {"nw at the limit",
         huge,
         Rectangle({9000, 9000}, {10000, 10000}),
         TopLeft,
         {{-far, -far}},
         {{1808, 1808}, {10000, 10000}}},
        {"move larger than the picture",
         Rectangle({0, 0}, {1000, 500}),
         Rectangle({50, 50}, {1250, 750}),
         Center,
         {{30, 30}},
         {{0, 0}, {1200, 700}}},
        // Back from beyond the edge: measured from where the rectangle stopped.
        {"se out and back",
         hd,
         cut,
         BottomRight,
         {{far, far}, {far + 10, far + 10}, {812.5, 372.5}},
         {{500, 300}, {1900, 1060}}},
    };
    for (const DragCase& c : cases) {
        Fixture f(c.picture, c.start);
        f.drag(c.handle, c.offsets);
        EXPECT_EQ(f.state.edit_rect(), c.expected)
            << c.name << ": got " << rect_text(f.state.edit_rect()) << ", want " << rect_text(c.expected);
    }
}

TEST(EditorState, DragsWorkInImagePixelsAtAnyScale) {
    // A 1920 x 1080 picture shown at half size, 100 px right and 50 px down.
    Fixture f(hd, cut, 0.5, {100, 50});
    f.drag(HandlePosition::BottomRight, {{100, 50}});
    EXPECT_EQ(f.state.edit_rect(), Rectangle({500, 300}, {1300, 800}));
    f.drag(HandlePosition::BottomRight, {{far, far}});
    EXPECT_EQ(f.state.edit_rect(), Rectangle({500, 300}, {1920, 1080}));
    f.drag(HandlePosition::Center, {{-far, -far}});
    EXPECT_EQ(f.state.edit_rect(), Rectangle({0, 0}, {1420, 780}));
}

// The render takes whole, even pixels, so the state holds and shows them; a
// drag keeps its exact rectangle underneath, so small moves do not add up to
// rounding errors.
TEST(EditorState, TheCutIsInWholeEvenPixels) {
    Fixture f(hd, Rectangle({151, 51}, {252.4, 111}));
    EXPECT_EQ(f.state.edit_rect(), Rectangle({152, 52}, {254, 112}));

    Fixture one_move(hd, cut, 3.0);
    one_move.drag(HandlePosition::Center, {{10, 10}});
    Fixture small_moves(hd, cut, 3.0);
    small_moves.drag(HandlePosition::Center, {{1, 1}, {2, 2}, {4, 4}, {5, 5}, {7, 7}, {8, 8}, {10, 10}});
    // 10 view pixels at scale 3 are 3.33 image pixels: the edges go to the nearest even pixel.
    EXPECT_EQ(one_move.state.edit_rect(), Rectangle({504, 304}, {1104, 704}));
    EXPECT_EQ(small_moves.state.edit_rect(), one_move.state.edit_rect());
    // Only what the fields are to show goes out: each new even rectangle once.
    std::vector<std::string> cut_rects;
    for (const std::string& sent : small_moves.sent)
        if (sent.starts_with("CutRect")) cut_rects.push_back(sent);
    EXPECT_EQ(cut_rects,
              (std::vector<std::string>{"CutRect[(502, 302), (1102, 702)]", "CutRect[(504, 304), (1104, 704)]"}));
}

// Rounding the origin and the size each to the nearest even pixel can add up
// to two pixels past the picture's edge, which the render would fill: the
// rounded cut still ends on the picture.
TEST(EditorState, RoundingKeepsTheCutOnThePicture) {
    using enum HandlePosition;
    const Rectangle odd({0, 0}, {1921, 1081});
    const DragCase cases[] = {
        // 1001 to 1920: the origin rounds up to 1002, the width of 919 to 920.
        {"w to an odd pixel", hd, Rectangle({1000, 300}, {1920, 700}), Left, {{1, 0}}, {{1002, 300}, {1920, 700}}},
        {"nw to an odd pixel",
         hd,
         Rectangle({1000, 600}, {1920, 1080}),
         TopLeft,
         {{1, 1}},
         {{1002, 602}, {1920, 1080}}},
        // The last even pixel of an odd picture is its edge; a move keeps the size.
        {"move to the far edges of an odd picture", odd, cut, Center, {{far, far}}, {{1320, 680}, {1920, 1080}}},
        {"se out of an odd picture", odd, cut, BottomRight, {{far, far}}, {{500, 300}, {1920, 1080}}},
    };
    for (const DragCase& c : cases) {
        Fixture f(c.picture, c.start);
        f.drag(c.handle, c.offsets);
        EXPECT_EQ(f.state.edit_rect(), c.expected)
            << c.name << ": got " << rect_text(f.state.edit_rect()) << ", want " << rect_text(c.expected);
    }
}

// A drag measures on one scale: when the view changes under it (the window is
// resized, the view zoomed), the grabbed spot of the rectangle stays with the
// pointer's spot on the picture, as before the change.
TEST(EditorState, ADragGoesOnOnTheViewsNewGeometry) {
    {
        // Zoomed in after the rectangle changed: scale 1 to 2, the picture moved up and left.
        Fixture f(hd, cut);
        const Point at = f.centre_of(HandlePosition::BottomRight);  // 12.5 px inside the corner
        f.state.on_pointer_motion(at.x, at.y);
        ASSERT_TRUE(f.state.on_drag_begin(at.x, at.y));
        f.state.on_drag_update(100, 50);
        ASSERT_EQ(f.state.edit_rect(), Rectangle({500, 300}, {1200, 750}));
        f.state.set_scale(2.0);
        f.state.set_offset({-1000, -600});
        // The pointer at view (1197.5, 747.5) is at (1098.75, 673.75) on the picture, the
        // corner 12.5 further: (1111.25, 686.25), shown at even pixels.
        f.state.on_drag_update(110, 60);
        EXPECT_EQ(f.state.edit_rect(), Rectangle({500, 300}, {1112, 686}));
    }
    {
        // The window resized before anything changed: the picture moved 200 right, 100 down.
        Fixture f(hd, cut);
        const Point at = f.centre_of(HandlePosition::BottomRight);
        f.state.on_pointer_motion(at.x, at.y);
        ASSERT_TRUE(f.state.on_drag_begin(at.x, at.y));
        f.state.set_offset({200, 100});
        // The pointer at view (1097.5, 697.5) is at (897.5, 597.5) on the picture.
        f.state.on_drag_update(10, 10);
        EXPECT_EQ(f.state.edit_rect(), Rectangle({500, 300}, {910, 610}));
    }
    {
        // Without a drag the geometry only changes the mapping.
        Fixture f(hd, cut);
        f.state.set_scale(2.0);
        f.state.set_offset({-1000, -600});
        EXPECT_FALSE(f.state.drag_start());
        EXPECT_FALSE(f.state.last_drag_point());
        EXPECT_EQ(f.state.edit_rect(), cut);
    }
}

TEST(EditorState, ClampWithoutRoomLeavesTheRectangle) {
    using enum HandlePosition;
    const DragCase cases[] = {
        // A picture smaller than the minimum side.
        {"small picture se",
         Rectangle({0, 0}, {80, 60}),
         Rectangle({0, 0}, {80, 60}),
         BottomRight,
         {{-10, -10}},
         {{0, 0}, {80, 60}}},
        {"small picture nw",
         Rectangle({0, 0}, {80, 60}),
         Rectangle({0, 0}, {80, 60}),
         TopLeft,
         {{10, 10}},
         {{0, 0}, {80, 60}}},
        // Typed in partly below the picture: the height has no room on an e drag either.
        {"outside e", hd, Rectangle({1500, 1000}, {1800, 1300}), Right, {{50, 0}}, {{1500, 1000}, {1800, 1300}}},
    };
    for (const DragCase& c : cases) {
        Fixture f(c.picture, c.start);
        f.drag(c.handle, c.offsets);
        EXPECT_EQ(f.state.edit_rect(), c.expected) << c.name << ": got " << rect_text(f.state.edit_rect());
        for (const std::string& s : f.sent) EXPECT_EQ(s.find("CutRect"), std::string::npos) << c.name;
    }
}

TEST(EditorState, DragSendsItsRequestsAndKeepsTheLastChange) {
    Fixture f(hd, cut);
    const Point at = f.centre_of(HandlePosition::BottomRight);
    f.state.on_pointer_motion(at.x, at.y);
    f.sent.clear();
    ASSERT_TRUE(f.state.on_drag_begin(at.x, at.y));
    EXPECT_EQ(f.sent, std::vector<std::string>{"Update"});
    EXPECT_EQ(f.state.cursor_name(), "se-resize");

    f.sent.clear();
    ASSERT_TRUE(f.state.on_drag_update(far, far));
    EXPECT_EQ(f.sent, (std::vector<std::string>{"CutRect[(500, 300), (1920, 1080)]", "Update"}));
    const auto stopped = f.state.last_drag_point();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(*stopped, (Point{1920, 1080}));

    // Further out changes nothing: only the update, and the last change stays the reference.
    f.sent.clear();
    ASSERT_TRUE(f.state.on_drag_update(far + 50, far + 50));
    EXPECT_EQ(f.sent, std::vector<std::string>{"Update"});
    EXPECT_EQ(f.state.last_drag_point(), stopped);

    // Handles follow the rectangle.
    EXPECT_EQ(f.handle(HandlePosition::BottomRight).rect, Rectangle({1895, 1055}, {1920, 1080}));

    f.sent.clear();
    ASSERT_TRUE(f.state.on_drag_end(far + 50, far + 50));
    EXPECT_EQ(f.sent, (std::vector<std::string>{"Update", "Redraw"}));
    EXPECT_FALSE(f.state.active_handle());
    EXPECT_FALSE(f.state.last_drag_point());
    EXPECT_TRUE(f.state.drag_start());
}

TEST(EditorState, PointerEnteringOrLeavingTheHandlesAsksForARedraw) {
    Fixture f(hd, cut);
    const Point se = f.centre_of(HandlePosition::BottomRight);
    const Point e = f.centre_of(HandlePosition::Right);
    f.state.on_pointer_motion(700, 400);  // inside the rectangle, off the handles
    f.state.on_pointer_motion(720, 420);
    EXPECT_TRUE(f.sent.empty());
    f.state.on_pointer_motion(se.x, se.y);
    EXPECT_EQ(f.state.cursor_name(), "se-resize");
    f.state.on_pointer_motion(e.x, e.y);  // handle to handle: the cursor changes on the next draw anyway
    EXPECT_EQ(f.state.cursor_name(), "e-resize");
    f.state.on_pointer_motion(700, 400);
    EXPECT_EQ(f.sent, (std::vector<std::string>{"Redraw", "Redraw"}));
    EXPECT_FALSE(f.state.cursor_name());
}

TEST(EditorState, DraggedHandleKeepsItsCursorOffTheHandles) {
    Fixture f(hd, cut);
    const Point at = f.centre_of(HandlePosition::TopLeft);
    f.state.on_pointer_motion(at.x, at.y);
    ASSERT_TRUE(f.state.on_drag_begin(at.x, at.y));
    f.sent.clear();
    f.state.on_pointer_motion(5, 5);
    EXPECT_TRUE(f.sent.empty());
    EXPECT_EQ(f.state.cursor_name(), "nw-resize");
}

TEST(EditorState, ReleasingThePointerEndsTheDragAndTheCursor) {
    Fixture f(hd, cut);
    const Point at = f.centre_of(HandlePosition::Center);
    f.state.on_pointer_motion(at.x, at.y);
    ASSERT_TRUE(f.state.on_drag_begin(at.x, at.y));
    f.state.on_drag_update(10, 10);
    f.state.release_pointer();
    EXPECT_FALSE(f.state.active_handle());
    EXPECT_FALSE(f.state.last_drag_point());
    EXPECT_FALSE(f.state.cursor_name());
    // The drag's own end arriving afterwards does nothing.
    f.sent.clear();
    EXPECT_FALSE(f.state.on_drag_update(50, 50));
    EXPECT_FALSE(f.state.on_drag_end(50, 50));
    EXPECT_TRUE(f.sent.empty());
}

TEST(EditorState, CutAreaAdjustmentCoversThePictureWithinTheLimits) {
    struct Case {
        Rectangle picture;
        Rectangle expected;
    };
    const Case cases[] = {
        {Rectangle({0, 0}, {320, 240}), Rectangle({0, 0}, {320, 240})},
        {Rectangle({0, 0}, {10000, 5000}), Rectangle({0, 0}, {8192, 5000})},
        {Rectangle({0, 0}, {5000, 9000}), Rectangle({0, 0}, {5000, 8192})},
        // An odd picture loses its last column and row, as the encoder would.
        {Rectangle({0, 0}, {321, 241}), Rectangle({0, 0}, {320, 240})},
    };
    for (const Case& c : cases) {
        Fixture f(c.picture, Rectangle());
        EXPECT_EQ(f.state.adjust_cut_area(), c.expected);
        EXPECT_EQ(f.state.edit_rect(), c.expected);
        EXPECT_EQ(f.handle(HandlePosition::TopLeft).rect, Rectangle({0, 0}, {25, 25}));
        EXPECT_TRUE(f.sent.empty());  // the main window sends it on
    }
}

}  // namespace
}  // namespace zyr_player::application::editor::state
