/*
 * Keeps the crop editor's interactive state: the edit rectangle in picture coordinates, the view's
 * offset and scale, and nine handle squares in view coordinates. Pointer motion records where the
 * pointer is, and a drag begins on the handle under it. Each drag update turns the gesture's
 * offset into picture units and bounds the pointer by the opposite edge, the encoding limits and
 * the picture. It then moves or resizes the rectangle, snaps it to even pixels and reports the
 * change through the event sink. Offset and scale changes rebase an active drag. update_handles
 * must follow edit rectangle changes so that hit tests match the drawing.
 */
#include "src/application/editor/state.h"

#include <algorithm>
#include <cmath>

#include "platform/component/overloaded.h"
#include "platform/display/display.h"
#include "platform/log/log.h"

namespace zyr_player::application::editor::state {

namespace {

constexpr const char* kTarget = "zyr_player::application::editor::state";
// The change notification is the main window's own callback.
constexpr const char* kAppTarget = "zyr_player::app";

using platform::component::Overloaded;
using platform::display::number;

// Table order decides the hit test and the drawing order.
std::array<EditHandle, 9> initial_handles() {
    using enum HandlePosition;
    return {{
        {{}, "se-resize", BottomRight, resize::WH{ResizeAxes::XY}},
        {{}, "e-resize", Right, resize::WH{ResizeAxes::X}},
        {{}, "ne-resize", TopRight, resize::YW{}},
        {{}, "n-resize", Top, resize::XY{ResizeAxes::Y}},
        {{}, "nw-resize", TopLeft, resize::XY{ResizeAxes::XY}},
        {{}, "w-resize", Left, resize::XY{ResizeAxes::X}},
        {{}, "sw-resize", BottomLeft, resize::XH{}},
        {{}, "s-resize", Bottom, resize::WH{ResizeAxes::Y}},
        {{}, "all-scroll", Center, std::nullopt},
    }};
}

std::string_view axes_name(ResizeAxes axes) {
    switch (axes) {
        case ResizeAxes::XY: return "XY";
        case ResizeAxes::X: return "X";
        case ResizeAxes::Y: return "Y";
    }
    // Reached only by a value outside the three enumerators.
    return "";
}

// XY counts for both axes, so has_x and has_y are both true for it.
bool has_x(ResizeAxes axes) { return axes != ResizeAxes::Y; }
bool has_y(ResizeAxes axes) { return axes != ResizeAxes::X; }

// A clamp whose range may be empty: the caller then leaves the rectangle as it was.
struct Clamp {
    bool empty = false;
    double operator()(double v, double lo, double hi) {
        if (lo > hi) empty = true;
        return std::min(std::max(v, lo), hi);
    }
};

// A truncated length, NaN counting as 0.
double whole(double v) { return std::isnan(v) ? 0.0 : std::trunc(v); }

}  // namespace

// Example: resize::WH with XY gives "WH(XY)".
std::string resize_kind_text(const ResizeKind& kind) {
    return std::visit(Overloaded{
                          [](const resize::WH& r) { return "WH(" + std::string(axes_name(r.axes)) + ")"; },
                          [](const resize::XY& r) { return "XY(" + std::string(axes_name(r.axes)) + ")"; },
                          [](const resize::YW&) { return std::string("YW"); },
                          [](const resize::XH&) { return std::string("XH"); },
                      },
                      kind);
}

std::string point_text(const Point& p) { return "(" + number(p.x) + ", " + number(p.y) + ")"; }

std::string rect_text(const Rectangle& r) { return "[" + point_text(r.min) + ", " + point_text(r.max) + "]"; }

// With an inverted rect the result is rect.max. Example: (5,-3) in [0,0]-[10,10] gives (5,0).
Point clamp_point_to_rect(const Point& point, const Rectangle& rect) {
    ZLOG_TRACE(kTarget, "Clamp point to rect: min_x=" + number(rect.min.x) + " max_x=" + number(rect.max.x) +
                            " min_y=" + number(rect.min.y) + " max_y=" + number(rect.max.y) +
                            " point=" + point_text(point));
    return {std::min(std::max(point.x, rect.min.x), rect.max.x), std::min(std::max(point.y, rect.min.y), rect.max.y)};
}

EditorState::EditorState(EditorEventSink send) : handles_(initial_handles()), send_(std::move(send)) {}

// Picture corners map to view positions as offset + scale × coordinate. A zero-size or non-finite
// view returns early and leaves the squares where they were. The side l is HANDLE_SIDE_LIMIT cut
// to the view's truncated width and height, so squares never stick out of the rectangle. Example
// with l=20: a view of 400×300 at (10,20) puts right at 390 and center_x at 200.
void EditorState::update_handles() {
    const Point c{offset_.x + scale_ * edit_rect_.min.x, offset_.y + scale_ * edit_rect_.min.y};
    const Point b{offset_.x + scale_ * edit_rect_.max.x, offset_.y + scale_ * edit_rect_.max.y};
    if (c.x == b.x || c.y == b.y) return;
    // A geometry that is not known yet (no scale) gives no squares rather than NaN ones.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    const Rectangle view(c, b);
    const double x0 = view.min.x;
    const double y0 = view.min.y;
    const double w = view.width();
    const double h = view.height();
    const double l = std::min({static_cast<double>(HANDLE_SIDE_LIMIT), whole(w), whole(h)});

    const double left = x0;
    const double center_x = x0 + std::max(0.0, (w - l) / 2.0);
    const double right = x0 + std::max(0.0, w - l);
    const double top = y0;
    const double center_y = y0 + std::max(0.0, (h - l) / 2.0);
    const double bottom = y0 + std::max(0.0, h - l);

    for (EditHandle& handle : handles_) {
        Point at;
        switch (handle.position) {
            case HandlePosition::TopLeft: at = {left, top}; break;
            case HandlePosition::Top: at = {center_x, top}; break;
            case HandlePosition::TopRight: at = {right, top}; break;
            case HandlePosition::Right: at = {right, center_y}; break;
            case HandlePosition::BottomRight: at = {right, bottom}; break;
            case HandlePosition::Bottom: at = {center_x, bottom}; break;
            case HandlePosition::BottomLeft: at = {left, bottom}; break;
            case HandlePosition::Left: at = {left, center_y}; break;
            case HandlePosition::Center: at = {center_x, center_y}; break;
        }
        handle.rect = Rectangle(at, {at.x + l, at.y + l});
    }
}

// The comparisons are strict, so a point on a square's border misses, and the first square in
// table order wins. A pointer at minus infinity, as set by release_pointer, hits nothing.
std::optional<std::size_t> EditorState::handle_at_pointer() const {
    ZLOG_TRACE(kTarget, "Pointer pos: " + point_text(pointer_));
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        const Rectangle& r = handles_[i].rect;
        if (r.min.x < pointer_.x && pointer_.x < r.max.x && r.min.y < pointer_.y && pointer_.y < r.max.y) return i;
    }
    return std::nullopt;
}

// During a drag the active handle's cursor wins even after the pointer has left its square.
std::optional<std::string_view> EditorState::cursor_name() const {
    if (active_handle_) return handles_[*active_handle_].cursor_name;
    if (auto under = handle_at_pointer()) return handles_[*under].cursor_name;
    return std::nullopt;
}

std::array<Rectangle, 9> EditorState::handle_rects() const {
    std::array<Rectangle, 9> rects;
    for (std::size_t i = 0; i < handles_.size(); ++i) rects[i] = handles_[i].rect;
    return rects;
}

// The hit test uses the pointer position last stored by on_pointer_motion. x and y, the gesture's
// start in view units, are stored divided by the scale.
bool EditorState::on_drag_begin(double x, double y) {
    const std::optional<std::size_t> hit = handle_at_pointer();
    if (!hit) return false;
    active_handle_ = hit;
    drag_start_ = Point{x / scale_, y / scale_};
    ZLOG_TRACE(kTarget, "Handle: Drag begin x=" + number(x) + " y=" + number(y));
    send_(EditorUpdate{});
    return true;
}

// ox and oy are the gesture's offsets from where it began. The unsnapped drag_rect_ is used when
// present, so even-pixel rounding does not build up over a drag.
bool EditorState::on_drag_update(double ox, double oy) {
    if (!active_handle_) return false;
    const EditHandle& handle = handles_[*active_handle_];
    const Rectangle r = drag_rect_.value_or(edit_rect_);
    const Point start = drag_start_.value_or(Point{});
    const Point s{ox / scale_, oy / scale_};
    const Point p{start.x + s.x, start.y + s.y};

    // The rectangle in scaled view units, where the pointer lives.
    const Point shift{offset_.x / scale_, offset_.y / scale_};
    // shift is offset divided by scale: adding it moves picture coordinates into the scaled view
    // units of the pointer.
    const Rectangle sv({r.min.x + shift.x, r.min.y + shift.y}, {r.max.x + shift.x, r.max.y + shift.y});
    ZLOG_TRACE(kTarget, "MAX_ENCODING_WIDTH=" + number(MAX_ENCODING_WIDTH) +
                            " MAX_ENCODING_HEIGHT=" + number(MAX_ENCODING_HEIGHT) + " self.edit_rect=" + rect_text(r) +
                            " edit_rect=" + rect_text(sv) + " usable_w=" + number(MAX_ENCODING_WIDTH - sv.width()) +
                            " usable_h=" + number(MAX_ENCODING_HEIGHT - sv.height()));

    // The pointer can neither cross the opposite edge nor stretch the rectangle past the encoding limits.
    const double x0 = sv.min.x, y0 = sv.min.y, x1 = sv.max.x, y1 = sv.max.y;
    const double mw = MAX_ENCODING_WIDTH, mh = MAX_ENCODING_HEIGHT;
    Point bounded = p;
    switch (handle.position) {
        case HandlePosition::Center: break;
        // Each bound keeps the opposite edge fixed. For example, a Right drag keeps the pointer's
        // x between x0 and x0 + mw.
        case HandlePosition::TopLeft: bounded = clamp_point_to_rect(p, {{x1 - mw, y1 - mh}, {x1, y1}}); break;
        case HandlePosition::Top: bounded = clamp_point_to_rect(p, {{x0, y1 - mh}, {x1, y1}}); break;
        case HandlePosition::TopRight: bounded = clamp_point_to_rect(p, {{x0, y1 - mh}, {x0 + mw, y1}}); break;
        case HandlePosition::Right: bounded = clamp_point_to_rect(p, {{x0, y0}, {x0 + mw, y1}}); break;
        case HandlePosition::BottomRight: bounded = clamp_point_to_rect(p, {{x0, y0}, {x0 + mw, y0 + mh}}); break;
        case HandlePosition::Bottom: bounded = clamp_point_to_rect(p, {{x0, y0}, {x1, y0 + mh}}); break;
        case HandlePosition::BottomLeft: bounded = clamp_point_to_rect(p, {{x1 - mw, y0}, {x1, y0 + mh}}); break;
        case HandlePosition::Left: bounded = clamp_point_to_rect(p, {{x1 - mw, y0}, {x1, y1}}); break;
    }
    // And it stays on the picture.
    const Rectangle picture(shift, {shift.x + image_size_.width, shift.y + image_size_.height});
    ZLOG_TRACE(kTarget, "Clamp point " + point_text(bounded) + " to min_x=" + number(picture.min.x) +
                            " max_x=" + number(picture.max.x) + " min_y=" + number(picture.min.y) +
                            " max_y=" + number(picture.max.y));
    const Point q = clamp_point_to_rect(bounded, picture);

    // Measured from the last change, so a stretch that changed nothing is not lost.
    const Point d = last_drag_point_ ? Point{q.x - last_drag_point_->x, q.y - last_drag_point_->y} : s;

    Rectangle n;
    if (handle.resize) {
        ZLOG_TRACE(kTarget, "Resize editor rect with m=" + resize_kind_text(*handle.resize) +
                                " offset=" + point_text(d) + " min=" + point_text(r.min) + " max=" + point_text(r.max));
        n = resized(r, *handle.resize, d);
        ZLOG_TRACE(kTarget, "Resize editor rect set edit_rect min=" + point_text(n.min) + " max=" + point_text(n.max));
    } else {
        n = moved(r, d);
    }

    // drag_rect_ keeps the exact result, while edit_rect_ gets the even-pixel form; listeners and
    // handles are only updated when the snapped rectangle really differs.
    if (n != r) {
        drag_rect_ = n;
        const Rectangle shown = even_pixels_on_picture(n, {image_size_.width, image_size_.height}, !handle.resize);
        if (handle.resize)
            ZLOG_TRACE(kTarget, "Resize editor rect new edit_rect " + number(shown.width()) + "x" +
                                    number(shown.height()) + "+" + number(shown.min.x) + "+" + number(shown.min.y));
        if (shown != edit_rect_) {
            edit_rect_ = shown;
            update_handles();
            on_edit_rect_changed(shown);
        }
        last_drag_point_ = q;
    }
    ZLOG_TRACE(kTarget, "Handle: Drag update x=" + number(ox) + " y=" + number(oy) + " offset=" + point_text(q));
    send_(EditorUpdate{});
    return true;
}

// Example: on a picture 1000 wide, a 300 wide rectangle at x=800 moved by 50 stops at x=700. A
// rectangle wider than the picture gets an upper bound of 0 and stays at x=0.
Rectangle EditorState::moved(const Rectangle& r, Point d) const {
    const double w = r.width();
    const double h = r.height();
    // Raised to the origin first, so a rectangle larger than the picture is pinned there.
    const double x = std::min(std::max(r.min.x + d.x, 0.0), std::max(image_size_.width - w, 0.0));
    const double y = std::min(std::max(r.min.y + d.y, 0.0), std::max(image_size_.height - h, 0.0));
    return Rectangle({x, y}, {x + w, y + h});
}

// width and height turn a delta into a new far edge: the size is clamped to [MIN_SIDE, picture −
// near edge] and capped by the encoding limit. left and top clamp the near edge so the size stays
// between MIN_SIDE and the encoding limit. Example: x0=100, x1=400 on a 1000 wide picture with
// dx=50 gives max.x=450 when no limit applies.
Rectangle EditorState::resized(const Rectangle& r, const ResizeKind& kind, Point d) const {
    const double W = image_size_.width;
    const double H = image_size_.height;
    const double x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    const double w = r.width(), h = r.height();
    Clamp clamp;
    // The edge a rule moves: far edges by the size, near edges by the origin.
    auto width = [&](double dx) { return x0 + std::min(MAX_ENCODING_WIDTH, clamp(w + dx, MIN_SIDE, W - x0)); };
    auto height = [&](double dy) { return y0 + std::min(MAX_ENCODING_HEIGHT, clamp(h + dy, MIN_SIDE, H - y0)); };
    auto left = [&](double dx) { return clamp(x0 + dx, std::max(x1 - MAX_ENCODING_WIDTH, 0.0), x1 - MIN_SIDE); };
    auto top = [&](double dy) { return clamp(y0 + dy, std::max(y1 - MAX_ENCODING_HEIGHT, 0.0), y1 - MIN_SIDE); };

    Point min = r.min;
    Point max = r.max;
    std::visit(Overloaded{
                   [&](const resize::WH& k) {
                       max = {width(has_x(k.axes) ? d.x : 0.0), height(has_y(k.axes) ? d.y : 0.0)};
                   },
                   [&](const resize::XY& k) {
                       min = {left(has_x(k.axes) ? d.x : 0.0), top(has_y(k.axes) ? d.y : 0.0)};
                   },
                   [&](const resize::YW&) {
                       max.x = width(d.x);
                       min.y = top(d.y);
                   },
                   [&](const resize::XH&) {
                       min.x = left(d.x);
                       max.y = height(d.y);
                   },
               },
               kind);
    // A picture narrower than the minimum, or a rectangle typed partly outside
    // it, leaves a clamp no room: the drag then changes nothing.
    if (clamp.empty) return r;
    return Rectangle(min, max);
}

// Clears the drag state so the next drag starts fresh from edit_rect_; the redraw request lets the
// cursor follow the pointer again.
bool EditorState::on_drag_end(double ox, double oy) {
    if (!active_handle_) return false;
    ZLOG_TRACE(kTarget, "Handle: Drag end x=" + number(ox) + " y=" + number(oy));
    active_handle_.reset();
    last_drag_point_.reset();
    drag_rect_.reset();
    send_(EditorUpdate{});
    send_(EditorRedrawRequest{});
    return true;
}

void EditorState::on_pointer_motion(double x, double y) {
    // before uses the old pointer position, so the comparison catches entering or leaving a
    // square. During a drag, no redraw is requested.
    const bool before = handle_at_pointer().has_value();
    pointer_ = Point{x, y};
    if (active_handle_) return;
    const bool after = handle_at_pointer().has_value();
    // Entering or leaving the handles changes the cursor, which the drawing sets.
    if (before != after) send_(EditorRedrawRequest{});
}

void EditorState::release_pointer() {
    active_handle_.reset();
    last_drag_point_.reset();
    drag_rect_.reset();
    // A pointer at minus infinity is outside every square until the next motion.
    const double nowhere = -std::numeric_limits<double>::infinity();
    pointer_ = Point{nowhere, nowhere};
}

Rectangle EditorState::adjust_cut_area() {
    // An odd picture loses its last column or row: the cut stays on the picture.
    set_edit_rect(Rectangle({0.0, 0.0}, {even_size(std::min(image_rect_.width(), MAX_ENCODING_WIDTH)),
                                         even_size(std::min(image_rect_.height(), MAX_ENCODING_HEIGHT))}));
    // Handles are placed here because set_edit_rect does not place them.
    update_handles();
    return edit_rect_;
}

// Dropping drag_rect_ makes a running drag continue from the new rectangle; callers must call
// update_handles themselves.
void EditorState::set_edit_rect(const Rectangle& rect) {
    edit_rect_ = even_pixels(rect);
    drag_rect_.reset();
}

// Only the rectangle's size is used elsewhere in this file: for clamps and for adjust_cut_area.
void EditorState::set_image_rect(const Rectangle& rect) {
    image_rect_ = rect;
    image_size_ = Size{rect.width(), rect.height()};
}

// Equal values return early. Otherwise the new offset is stored before rebase_drag runs, since
// rebase_drag reads the new value from offset_.
void EditorState::set_offset(Point offset) {
    if (offset == offset_) return;
    const Point old = offset_;
    offset_ = offset;
    rebase_drag(old, scale_);
}

// Like set_offset, the new scale is stored first and the old one is passed to rebase_drag.
void EditorState::set_scale(double scale) {
    if (scale == scale_) return;
    const double old = scale_;
    scale_ = scale;
    rebase_drag(offset_, old);
}

// Drag positions are view positions divided by the scale. The gesture keeps
// reporting offsets from where it began on the screen, so the start is scaled
// as a view position; the last change is a place on the picture, so it keeps
// that place (the dragged edge stays with the pointer). A drag with no change
// yet measures from its start, which becomes its last point.
void EditorState::rebase_drag(Point old_offset, double old_scale) {
    if (!active_handle_) return;
    const Point start = drag_start_.value_or(Point{});
    const Point last = last_drag_point_.value_or(start);
    // Example: a start of (100,50) with the scale going from 2 to 4 becomes (50,25), the same
    // screen position.
    drag_start_ = Point{start.x * old_scale / scale_, start.y * old_scale / scale_};
    last_drag_point_ = Point{last.x - old_offset.x / old_scale + offset_.x / scale_,
                             last.y - old_offset.y / old_scale + offset_.y / scale_};
    ZLOG_TRACE(kTarget, "Drag rebased: scale " + number(old_scale) + " -> " + number(scale_) + " offset " +
                            point_text(old_offset) + " -> " + point_text(offset_));
}

// The change is logged under the application's target, and the snapped rectangle is sent as the
// new cut.
void EditorState::on_edit_rect_changed(const Rectangle& rect) {
    ZLOG_TRACE(kAppTarget, "Editor rect changed: " + rect_text(rect));
    send_(EditorUpdateCutRect{rect});
}

}  // namespace zyr_player::application::editor::state
