// The crop overlay's state: the cut rectangle the user drags on the video,
// its nine handles, the pointer, and the mapping between the picture and the
// view. Pure arithmetic, free of widgets: the main window feeds it pointer
// events and geometry, and draws what it lays out.
//
// Coordinates:
//   image         pixels of the video picture, origin at its top-left corner;
//   view          pixels of the overlay drawing area: view = offset + scale * image;
//   scaled view   view / scale, the unit of drag positions, in which a distance
//                 equals a distance in image pixels.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/application/editor/rectangle.h"

namespace zyr_player::application::editor::state {

// The largest cut the encoder takes, in image pixels.
inline constexpr double MAX_ENCODING_WIDTH = 8192.0;
inline constexpr double MAX_ENCODING_HEIGHT = 8192.0;
// The smallest width and height a drag can give the rectangle, in image pixels.
inline constexpr double MIN_SIDE = 100.0;
// The largest side of a handle square, in view pixels.
inline constexpr int HANDLE_SIDE_LIMIT = 25;

enum class HandlePosition { Center, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

// Which axes a two-axis rule changes.
enum class ResizeAxes { XY, X, Y };

// Which components of the rectangle a handle changes.
namespace resize {
struct WH {  // the size: the max corner
    ResizeAxes axes;
};
struct XY {  // the origin: the min corner
    ResizeAxes axes;
};
struct YW {};  // min.y and the width
struct XH {};  // min.x and the height
}  // namespace resize
using ResizeKind = std::variant<resize::WH, resize::XY, resize::YW, resize::XH>;

// "WH(XY)", "YW": how the trace names a rule.
std::string resize_kind_text(const ResizeKind& kind);

struct EditHandle {
    Rectangle rect;  // its square in view coordinates
    std::string_view cursor_name;
    HandlePosition position;
    std::optional<ResizeKind> resize;  // none: the handle moves the rectangle
};

struct Size {
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const Size&, const Size&) = default;
};

// What the state asks of the main window. Sending only queues.
struct EditorUpdate {};
struct EditorRedrawRequest {};
struct EditorUpdateCutRect {
    Rectangle rect;
};
using EditorEvent = std::variant<EditorUpdate, EditorRedrawRequest, EditorUpdateCutRect>;
using EditorEventSink = std::function<void(EditorEvent)>;

// "(1, 2)" and "[(0, 0), (100, 50)]": the debug forms of the trace lines.
std::string point_text(const Point& point);
std::string rect_text(const Rectangle& rect);

// A coordinate raised to lo, then lowered to hi, per axis of `rect`; traced.
Point clamp_point_to_rect(const Point& point, const Rectangle& rect);

class EditorState {
public:
    // `send` receives the state's requests; a changed rectangle goes out as
    // EditorUpdateCutRect through the change notification.
    explicit EditorState(EditorEventSink send);

    // Lays the nine squares out from edit_rect, scale and offset. A rectangle
    // without width or height on screen keeps the squares as they were.
    void update_handles();
    // The first handle in list order whose square strictly contains the pointer.
    std::optional<std::size_t> handle_at_pointer() const;
    // The dragged handle's cursor, else that of the handle under the pointer.
    std::optional<std::string_view> cursor_name() const;
    std::array<Rectangle, 9> handle_rects() const;

    // The pointer handlers. The drag handlers return whether the gesture's
    // sequence is to be claimed.
    bool on_drag_begin(double x, double y);
    bool on_drag_update(double offset_x, double offset_y);
    bool on_drag_end(double offset_x, double offset_y);
    void on_pointer_motion(double x, double y);

    // Ends a drag and forgets the pointer, for when the overlay goes away under
    // it: no resize cursor can come back until the pointer moves again.
    void release_pointer();

    // Sets the rectangle from (0, 0) to the picture's size, within the encoding
    // limits, lays the handles out and returns it.
    Rectangle adjust_cut_area();

    // The geometry reported by the player and the view. A drag in progress is
    // re-based on the new geometry (window resized, view zoomed), so its
    // positions are never measured on two scales.
    void set_image_rect(const Rectangle& rect);
    void set_offset(Point offset);
    void set_scale(double scale);

    // The cut rectangle, always in whole, even pixels: what is shown is what is rendered.
    const Rectangle& edit_rect() const { return edit_rect_; }
    void set_edit_rect(const Rectangle& rect);
    const std::array<EditHandle, 9>& handles() const { return handles_; }
    std::optional<std::size_t> active_handle() const { return active_handle_; }
    std::optional<Point> drag_start() const { return drag_start_; }
    std::optional<Point> last_drag_point() const { return last_drag_point_; }
    Point pointer() const { return pointer_; }
    double scale() const { return scale_; }
    Point offset() const { return offset_; }
    const Rectangle& image_rect() const { return image_rect_; }
    Size image_size() const { return image_size_; }

private:
    void on_edit_rect_changed(const Rectangle& rect);
    // The rectangle the active handle's rule gives for a delta d; R itself when
    // a clamp has no room (its lower limit above its upper one).
    Rectangle resized(const Rectangle& r, const ResizeKind& kind, Point d) const;
    Rectangle moved(const Rectangle& r, Point d) const;
    // Keeps the drag's points on the pointer and the picture after the view's
    // offset or scale changed from (old_offset, old_scale).
    void rebase_drag(Point old_offset, double old_scale);

    std::optional<Point> drag_start_;
    std::optional<Point> last_drag_point_;
    std::array<EditHandle, 9> handles_;
    EditorEventSink send_;
    Rectangle edit_rect_;
    // During a drag, the rectangle the pointer gives before it is made even:
    // the drag goes on from it, so rounding never adds up over many small moves.
    std::optional<Rectangle> drag_rect_;
    std::optional<std::size_t> active_handle_;
    Point pointer_;
    double scale_ = 1.0;
    Point offset_;
    Rectangle image_rect_;
    // Nothing is clamped before the video's size is known.
    Size image_size_{std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
};

// The state as the main window shares it: one lock, taken by each user for the
// whole of its work, all on the main thread.
struct SharedEditorState {
    explicit SharedEditorState(EditorEventSink send) : state(std::move(send)) {}
    std::mutex mutex;
    EditorState state;
};

}  // namespace zyr_player::application::editor::state
