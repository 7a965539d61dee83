// A GStreamer video sink that shows its frames in a GdkPaintable.
//
// The element "gtk4paintablesink" has the read-only property "paintable": a
// GdkPaintable with the properties "force-aspect-ratio", "use-scaling-filter"
// and "gl-context" (always NULL: frames are plain memory textures). Frames are
// handed to the GTK main thread without ever making the streaming thread wait.
//
// The sink takes the common YUV and RGB layouts as decoders give them and
// converts each frame on the streaming thread (GStreamer's threaded video
// converter) into 8-bit RGB (BGRA when the video has alpha), at the size the
// view last gave the paintable (video_paintable_set_shown_size), never above
// the source's, and within a 4K screen until the view gave a size: GTK 4.8
// then only copies it, or uploads it as it stands. The paintable's intrinsic
// size stays the stream's display size whatever size its frames have.
#pragma once

#include "platform/error/error.h"

namespace platform::paintable_sink {

inline constexpr const char* kFactoryName = "gtk4paintablesink";
inline constexpr const char* kPluginName = "gtk4";

// Registers the element as a static plugin of this process. GStreamer must be
// initialised. Later calls return the first call's result.
Status register_static();

}  // namespace platform::paintable_sink
