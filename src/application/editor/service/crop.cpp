/*
 * Works out the canvas that the job's video streams cover and checks a requested crop against it.
 * checked_crop refuses non-finite or very large coordinates, rounds the corners to whole pixels
 * and trims the width and height down to even values. The result must then overlap the canvas.
 */
#include "src/application/editor/service/crop.h"

#include <cmath>
#include <string>

namespace zyr_player::application::editor::service {

namespace {

// Truncates toward zero. Every value passed here is already whole, so the message loses nothing.
std::string pixels(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

std::optional<Rectangle> canvas_of(const std::vector<EditorFile>& files) {
    std::optional<Rectangle> canvas;
    for (const auto& file : files)
        for (const auto& stream : file.video_streams)
            canvas = canvas ? bounding(*canvas, stream.geometry) : stream.geometry;
    return canvas;
}

platform::Result<Rectangle> checked_crop(const Rectangle& crop, const std::vector<EditorFile>& files) {
    // The 1e9 bound keeps the sums below, and the long long casts in the messages, well within
    // range.
    for (double v : {crop.min.x, crop.min.y, crop.max.x, crop.max.y})
        if (!std::isfinite(v) || std::fabs(v) > 1e9) return platform::Error("The crop area is not a valid rectangle");

    const double x = std::round(crop.min.x);
    const double y = std::round(crop.min.y);
    double width = std::round(crop.max.x) - x;
    double height = std::round(crop.max.y) - y;
    // fmod keeps the sign of its operand. Corners 10.4 and 16.6 round to 10 and 17, so the width 7
    // becomes 6. A width of -3 becomes -2, which the next test refuses.
    width -= std::fmod(width, 2.0);
    height -= std::fmod(height, 2.0);
    if (width < 2.0 || height < 2.0)
        return platform::Error("The crop area of " + pixels(width) + " x " + pixels(height) +
                               " pixels is too small: it must be at least 2 pixels wide and high");

    const Rectangle checked({x, y}, {x + width, y + height});
    if (const auto canvas = canvas_of(files)) {
        // The comparisons are strict, so a crop that only touches an edge of the canvas, sharing
        // no pixel, counts as outside.
        const bool overlaps = checked.min.x < canvas->max.x && canvas->min.x < checked.max.x &&
                              checked.min.y < canvas->max.y && canvas->min.y < checked.max.y;
        if (!overlaps)
            return platform::Error("The crop area at " + pixels(x) + ", " + pixels(y) + " of " + pixels(width) + " x " +
                                   pixels(height) + " pixels lies outside the video of " + pixels(canvas->width()) +
                                   " x " + pixels(canvas->height()) + " pixels");
    }
    return checked;
}

}  // namespace zyr_player::application::editor::service
