// Shared by the player's tests: GStreamer and GTK set up once per process with
// the paintable sink registered, waiting on the main context, and reading a
// paintable's picture back.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/paintable_sink/paintable_sink.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"
#include "tests/support/paintable_render.h"
#include "tests/support/temp_dir.h"

namespace zyr_player_components::testing {

// Where pipeline graphs land (GST_DEBUG_DUMP_DOT_DIR, read by GStreamer at start).
inline const std::filesystem::path& dot_dir() {
    static zyr_test::TempDir dir;
    return dir.path();
}

inline void init_playback() {
    static const bool done = [] {
        setenv("GST_DEBUG_DUMP_DOT_DIR", dot_dir().c_str(), 1);
        zyr_test::init_gtk();
        gst_init(nullptr, nullptr);
        if (auto status = platform::paintable_sink::register_static(); !status)
            ADD_FAILURE() << status.error().joined();
        return true;
    }();
    (void)done;
}

using zyr_test::run_until;

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Colours within `tolerance` on every channel (decoded video is never exact).
inline bool near(const Rgb& a, const Rgb& b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A picture read back into memory, one ARGB word per pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    Rgb at(int x, int y) const {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
    friend bool operator==(const Picture&, const Picture&) = default;
};

inline Picture picture_of_surface(cairo_surface_t* surface) {
    Picture picture;
    cairo_surface_flush(surface);
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        std::copy(row, row + picture.width, picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.width);
    }
    return picture;
}

// The paintable drawn at its intrinsic size; empty when it shows nothing yet.
inline Picture render_paintable(GdkPaintable* paintable) {
    const int width = gdk_paintable_get_intrinsic_width(paintable);
    const int height = gdk_paintable_get_intrinsic_height(paintable);
    if (width <= 0 || height <= 0) return {};
    cairo_surface_t* surface = zyr_test::render_paintable_to_surface(paintable, width, height);
    if (!surface) return {};
    Picture picture = picture_of_surface(surface);
    cairo_surface_destroy(surface);
    return picture;
}

}  // namespace zyr_player_components::testing
