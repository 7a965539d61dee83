// The start-up every window of the UI packages needs: the package's texts,
// GTK, libadwaita and the symbolic icons.
#pragma once

#include "platform/error/error.h"

namespace zyr_tessel_components {

// Main thread, before the first window. Safe to call again: the texts load
// once, GTK and libadwaita find themselves initialised, the icons are added anew.
platform::Status init();

}  // namespace zyr_tessel_components
