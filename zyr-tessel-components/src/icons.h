// The symbolic icons the windows' buttons use ("play-large", "pause-large",
// ...), stored in the program and found by name through the icon theme.
#pragma once

namespace zyr_tessel_components::icons {

// Where the bundle keeps its icons; the SVG files lie in "scalable/actions" below.
inline constexpr const char* kResourceRoot = "/com/velmora/zyr_tessel_components/icons";

// Registers the bundle and adds its icon directories to the default display's
// icon theme. Repeating it changes nothing visible. Stops the process when
// there is no default display.
void init();

}  // namespace zyr_tessel_components::icons
