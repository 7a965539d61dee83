// The "GEOMETRY" tag of a ZYR recording's video stream: the stream's rectangle
// on the composite canvas, written as width "x" height "+" x "+" y (a negative
// position is "+-16"). The compositor places streams by it, and every other
// reader of the tag (the clip editor) parses it here, so they agree.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error/error.h"

namespace zyr_compositor::geometry {

// The text of a parse error.
inline constexpr std::string_view kInvalidGeometry = "Invalid GEOMETRY";

// The four pieces of a "GEOMETRY" value.
struct GeometryValue {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const GeometryValue&, const GeometryValue&) = default;
};

// "width x height + x + y" as four signed 32-bit pieces.
platform::Result<GeometryValue> parse_geometry_value(std::string_view text);

}  // namespace zyr_compositor::geometry
