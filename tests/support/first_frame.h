#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zyr_test {

struct Rgb {
    int r, g, b;
};

// The first decoded picture of a file, in RGB; empty (0 x 0) when none could be decoded.
struct Frame {
    int width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> rgb;
    Rgb at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + y * stride + x * 3;
        return {p[0], p[1], p[2]};
    }
};

Frame first_frame(const std::filesystem::path& path);

}  // namespace zyr_test
