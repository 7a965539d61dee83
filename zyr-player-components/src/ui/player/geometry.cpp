/*
 * Places a zoomed, letter-boxed picture inside a view using plain integer rectangles.
 * compute_view_geometry scales the picture size by the zoom, fits it into the view with
 * gst_video_center_rect, and, for zooms other than 1.0, scales that fit by the zoom once more and
 * centers it in the view. Any step with a zero or negative size leaves video_rect absent.
 */
#include "zyr-player-components/src/ui/player/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/log/log.h"
#include "zyr-player-components/src/ui/player/log_targets.h"

namespace zyr_player_components::ui::player {

namespace {

GstVideoRectangle rect(int x, int y, int w, int h) { return GstVideoRectangle{x, y, w, h}; }

// gst_video_center_rect divides by both heights: only sizes it can place are handed over.
std::optional<GstVideoRectangle> center_rect(const GstVideoRectangle& src, const GstVideoRectangle& dst) {
    if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return std::nullopt;
    GstVideoRectangle result{};
    // With scaling on, src is fitted into dst keeping its aspect ratio, then centered.
    gst_video_center_rect(&src, &dst, &result, TRUE);
    return result;
}

}  // namespace

// Two absent rectangles are equal; one absent and one present are not.
bool same_rect(const std::optional<GstVideoRectangle>& a, const std::optional<GstVideoRectangle>& b) {
    if (!a || !b) return !a && !b;
    return a->x == b->x && a->y == b->y && a->w == b->w && a->h == b->h;
}

std::string rect_text(const std::optional<GstVideoRectangle>& r) {
    if (!r) return "None";
    return "(" + std::to_string(r->x) + ", " + std::to_string(r->y) + ", " + std::to_string(r->w) + ", " +
           std::to_string(r->h) + ")";
}

// Truncates toward zero: factor 1.5 on 101 gives 151.5, so 151.
int scaled_size(double factor, int size) {
    const double value = factor * static_cast<double>(size);
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// 0.5 gives 1.0, 3.2 stays 3.2, 12 gives 10.0.
double bounded_zoom(std::optional<double> requested) {
    if (!requested) return 1.0;
    // fmax/fmin pass over NaN, so a NaN request fits the video.
    return std::fmin(std::fmax(*requested, 1.0), 10.0);
}

// At zoom 1.0, a 1920x1080 picture in a 1000x540 view fits as 960x540 at x 20.
ViewGeometry compute_view_geometry(double zoom, int paintable_width, int paintable_height, int view_width,
                                   int view_height) {
    ViewGeometry geometry;
    geometry.view_rect = rect(0, 0, view_width, view_height);
    // paintable_rect and video_rect stay absent; view_rect is always set.
    if (paintable_width <= 0 || paintable_height <= 0) return geometry;  // no picture size yet
    const GstVideoRectangle paintable =
        rect(0, 0, scaled_size(zoom, paintable_width), scaled_size(zoom, paintable_height));
    geometry.paintable_rect = paintable;

    // Exact comparison: only exactly 1.0 takes the plain fit.
    if (zoom == 1.0) {
        geometry.video_rect = center_rect(paintable, geometry.view_rect);
        return geometry;
    }
    ZLOG_TRACE(kModelTarget, "paintable orig: p_width=" + std::to_string(paintable_width) +
                                 " p_height=" + std::to_string(paintable_height));
    // At zoom 2, a 960x540 view becomes 1920x1080 here.
    const GstVideoRectangle zoomed_view = rect(0, 0, scaled_size(zoom, view_width), scaled_size(zoom, view_height));
    ZLOG_TRACE(kModelTarget, "Zoomed view size: " + rect_text(zoomed_view));
    const auto fitted = center_rect(paintable, geometry.view_rect);
    if (!fitted) return geometry;
    // The fitted picture, not the paintable, is scaled: 1920x1080 at zoom 2 in a 960x540 view fits
    // as 960x540 and zooms to 1920x1080.
    const GstVideoRectangle zoomed_video = rect(0, 0, scaled_size(zoom, fitted->w), scaled_size(zoom, fitted->h));
    const auto placed = center_rect(zoomed_video, zoomed_view);
    if (!placed) return geometry;
    // A picture larger than the view gets offset 0 instead of a negative one; the 1920x1080
    // example lies at (0, 0). Integer division rounds the centering down.
    geometry.video_rect = rect(std::max((view_width - placed->w) / 2, 0), std::max((view_height - placed->h) / 2, 0),
                               placed->w, placed->h);
    return geometry;
}

}  // namespace zyr_player_components::ui::player
