// The compositor's GStreamer plugin, linked into the program and registered at start-up.
#pragma once

#include <gst/gst.h>

#include "platform/error/error.h"

namespace zyr_compositor {

// Registers the plugin "zyrcompositor" with GStreamer (after gst_init), which makes the
// factory "zyrcompositor" available. Fails with "Failed to register the plugin".
platform::Status plugin_register_static();

// The plugin's init function, called by GStreamer during registration.
gboolean plugin_init_trampoline(GstPlugin* plugin);

}  // namespace zyr_compositor
