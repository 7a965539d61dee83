/*
 * Computes the sizes a frame passes through: display_size turns the coded size and pixel aspect
 * ratio into the size the picture is shown at, and converted_size fits that display size into the
 * shown box, keeping the source's own size whenever the box is not smaller.
 */
#include "platform/paintable_sink/frame_size.h"

#include <algorithm>
#include <cmath>

namespace platform::paintable_sink {

Size display_size(const GstVideoInfo& info) {
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    int par_n = GST_VIDEO_INFO_PAR_N(&info), par_d = GST_VIDEO_INFO_PAR_D(&info);
    // A zero or negative ratio counts as square pixels.
    if (par_n <= 0 || par_d <= 0) par_n = par_d = 1;
    guint num = 0, den = 0;
    if (!gst_video_calculate_display_ratio(&num, &den, w, h, par_n, par_d, 1, 1)) return {w, h};
    // The height is kept when the ratio's denominator divides it. For example, 720 x 576 at 16/15
    // gives the ratio 4/3, so the width is 576 * 4 / 3 = 768. The 64-bit product keeps large sizes
    // from overflowing.
    if (h % den == 0) return {int(guint64(h) * num / den), h};
    if (w % num == 0) return {w, int(guint64(w) * den / num)};
    return {int(guint64(h) * num / den), h};
}

Size converted_size(Size source, Size display, Size shown) {
    if (display.width <= 0 || display.height <= 0) return source;
    if (shown.width <= 0 || shown.height <= 0) shown = kUnknownShownBox;
    const double scale = std::min(double(shown.width) / display.width, double(shown.height) / display.height);
    if (scale >= 1.0) return source;
    return {std::max(1, int(std::lround(display.width * scale))),
            std::max(1, int(std::lround(display.height * scale)))};
}

}  // namespace platform::paintable_sink
