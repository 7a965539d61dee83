// The rectangles of the clip editor: the cut rectangle, the crop of a render
// job and the places of a recording's streams on its canvas.
#pragma once

#include <algorithm>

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

}  // namespace zyr_player::application::editor
