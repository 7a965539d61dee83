// An X server of the test process's own. Tests that drive the real pointer
// with xdotool run beside other window tests under one Xvfb; there, another
// process's window mapped over ours, or its pointer moves, would take our
// events. A display of our own has nothing on it but our windows.
#pragma once

#include <string>
#include <vector>

namespace zyr_test {

// Starts an Xvfb (1600 x 1000, 24 bit) on a free display number on the first
// call, points DISPLAY at it for this process and its children, and returns
// the display's name (":N"). Call before GTK opens its display. The server is
// ended when the process exits.
const std::string& use_private_display();

// Runs xdotool with `args` on this process's display to its end, expects it to
// succeed and returns what it printed; the X server queues what it did for the
// caller's main loop.
std::string xdotool(std::vector<std::string> args);

// Moves the real pointer to (x, y) on the screen and returns once it is there.
// `xdotool mousemove --sync` to where the pointer already stands waits about
// 10 s for a motion that never comes; here such a move is no move at all.
void move_pointer(int x, int y);

}  // namespace zyr_test
