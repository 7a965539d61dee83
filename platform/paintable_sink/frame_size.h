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

// The size a frame of `source` pixels is converted to when its picture of
// `display` size is shown fitted into `shown` device pixels: the fitted size,
// rounded, or the source's own size when the box is unknown (0) or not smaller
// than the display size; scaling up is left to the renderer, which does it
// without holding more pixels in memory.
Size converted_size(Size source, Size display, Size shown);

}  // namespace platform::paintable_sink
