// The video view's arithmetic: where a zoomed, letter-boxed picture lies in
// the view. Free of widgets, so a table of cases covers it.
#pragma once

#include <gst/video/video.h>

#include <optional>
#include <string>

namespace zyr_player_components::ui::player {

bool same_rect(const std::optional<GstVideoRectangle>& a, const std::optional<GstVideoRectangle>& b);
std::string rect_text(const std::optional<GstVideoRectangle>& rect);  // "(x, y, w, h)" or "None"

// A size times a factor as a whole number of pixels: truncated, saturated at the
// 32-bit range, NaN giving 0.
int scaled_size(double factor, int size);

// The zoom and letter-box geometry for `zoom` of a paintable of W x H in a view
// of width x height. A zero or negative size on either side leaves the
// rectangles that depend on it absent: there is nothing to place yet.
struct ViewGeometry {
    std::optional<GstVideoRectangle> paintable_rect;
    GstVideoRectangle view_rect{};
    std::optional<GstVideoRectangle> video_rect;
};
ViewGeometry compute_view_geometry(double zoom, int paintable_width, int paintable_height, int view_width,
                                   int view_height);

// The zoom actually applied for a requested one: none fits (1.0), otherwise
// bounded to [1.0, 10.0] (NaN counts as no bound crossed: 1.0).
double bounded_zoom(std::optional<double> requested);

}  // namespace zyr_player_components::ui::player
