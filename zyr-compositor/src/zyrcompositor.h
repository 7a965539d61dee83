// Registration of the element `zyrcompositor` inside its plugin.
#pragma once

#include <gst/gst.h>

#include "platform/error/error.h"

namespace zyr_compositor::zyrcompositor {

// Registers the element and its sink pad type, creates the element's debug category and
// adds the factory "zyrcompositor" (rank none) to `plugin`.
platform::Status register_element(GstPlugin* plugin);

}  // namespace zyr_compositor::zyrcompositor
