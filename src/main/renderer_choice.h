// Which of GTK's renderers draws the program's windows.
#pragma once

#include <gdk/gdk.h>

#include <string_view>

namespace zyr_player {

// Whether a GL_RENDERER string names a rasteriser that runs on the CPU
// (Mesa's llvmpipe, softpipe, swrast and OpenSWR).
bool is_software_rasteriser(std::string_view gl_renderer);

// When the user has not chosen a renderer (GSK_RENDERER unset or empty) and GL
// on `display` would run on a software rasteriser, windows draw with cairo.
// Call after the display is open and before the first window is realised.
// The choice and the GL renderer's name are logged.
void choose_renderer(GdkDisplay* display);

}  // namespace zyr_player
