// The sizes the sink works with: the size a stream is shown at when nothing
// scales it (its display size), and the size each frame is converted to.
#pragma once

#include <gst/video/video.h>

namespace platform::paintable_sink {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The pixel aspect ratio stretches one side, keeping the other as it is where
// the ratio allows (as GStreamer's video sinks do).
Size display_size(const GstVideoInfo& info);

// The box a frame is fitted into while the view has not told its size (0):
// a 4K screen. A larger picture can be shown whole on no screen, and at its
// full size every frame costs the converter, and GTK's main thread, which
// draws it, seconds (an 8192 x 8192 video froze the window and its quit).
inline constexpr Size kUnknownShownBox{3840, 2160};

// The size a frame of `source` pixels is converted to when its picture of
// `display` size is shown fitted into `shown` device pixels (kUnknownShownBox
// when unknown): the fitted size, rounded, or the source's own size when the
// box is not smaller than the display size; scaling up is left to the
// renderer, which does it without holding more pixels in memory.
Size converted_size(Size source, Size display, Size shown);

}  // namespace platform::paintable_sink
