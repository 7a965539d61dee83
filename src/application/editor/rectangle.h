// The rectangles of the clip editor: the cut rectangle, the crop of a render
// job and the places of a recording's streams on its canvas.
#pragma once

#include <algorithm>
#include <cmath>

namespace zyr_player::application::editor {

struct Point {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Point&, const Point&) = default;
};

// Two corners, normalised whenever one is built: `min` holds the smaller
// coordinate on each axis, so width and height are never negative.
struct Rectangle {
    Point min;
    Point max;

    constexpr Rectangle() = default;
    constexpr Rectangle(Point a, Point b)
        : min{std::min(a.x, b.x), std::min(a.y, b.y)}, max{std::max(a.x, b.x), std::max(a.y, b.y)} {}

    constexpr double width() const { return max.x - min.x; }
    constexpr double height() const { return max.y - min.y; }

    friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// The smallest rectangle holding both.
constexpr Rectangle bounding(const Rectangle& a, const Rectangle& b) {
    return Rectangle({std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
                     {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)});
}

// The nearest even whole pixel, halves upwards: moving a value by an even
// number of pixels moves its even pixel by as much. The render works on 4:2:0
// video, whose compositor places a picture only at even pixels: an odd crop
// origin would be rendered one pixel off what was shown.
inline double even_pixel(double v) { return 2.0 * std::floor(v / 2.0 + 0.5); }

// The largest even whole number of pixels not above `v`, and never below 0:
// a 4:2:0 encoder refuses odd sizes.
inline double even_size(double v) { return v > 0.0 ? 2.0 * std::floor(v / 2.0) : 0.0; }

// The rectangle the render takes: its origin and its size at their nearest
// even pixels. A moved rectangle keeps its size, however the sums of its
// edges round.
inline Rectangle even_pixels(const Rectangle& r) {
    const Point min{even_pixel(r.min.x), even_pixel(r.min.y)};
    return Rectangle(min, {min.x + even_pixel(r.width()), min.y + even_pixel(r.height())});
}

// even_pixels for a rectangle on a picture of `extent` pixels. The origin and
// the size may each round up, carrying the far edge up to two pixels past the
// picture's last even pixel, and the render would fill those with black. That
// edge comes back to it: a moved rectangle (`keep_size`) takes its origin back
// along, a resized one narrows. An edge that lay off the picture before
// rounding (a cut typed into the fields) is not the rounding's doing and stays.
inline Rectangle even_pixels_on_picture(const Rectangle& r, Point extent, bool keep_size) {
    Rectangle e = even_pixels(r);
    const auto fit = [keep_size](double exact_max, double extent, double& lo, double& hi) {
        const double last = even_size(extent);
        if (exact_max > extent || hi <= last) return;
        if (keep_size) {
            const double size = hi - lo;
            lo = std::max(lo - (hi - last), 0.0);
            hi = std::min(lo + size, last);
        } else {
            hi = std::max(last, lo);
        }
    };
    fit(r.max.x, extent.x, e.min.x, e.max.x);
    fit(r.max.y, extent.y, e.min.y, e.max.y);
    return e;
}

}  // namespace zyr_player::application::editor
