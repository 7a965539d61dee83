/*
 * Splits a GEOMETRY value at every 'x' and '+' into exactly four pieces and reads each as a signed
 * decimal 32-bit integer, failing with kInvalidGeometry on any other shape.
 */
#include "zyr-compositor/src/geometry.h"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

namespace zyr_compositor::geometry {

platform::Result<GeometryValue> parse_geometry_value(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one past the end so the last piece is pushed; "640x480+-16+0" gives "640", "480", "-16"
    // and "0".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == 'x' || text[i] == '+') {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (pieces.size() != 4) return platform::Error(std::string(kInvalidGeometry));
    std::int32_t numbers[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view piece = pieces[i];
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), numbers[i], 10);
        // Rejects empty pieces, overflow and trailing characters such as "12px".
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size())
            return platform::Error(std::string(kInvalidGeometry));
    }
    return GeometryValue{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace zyr_compositor::geometry
