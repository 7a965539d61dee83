// Waiting on the default main context from a test, as GTK's main loop would run it.
#pragma once

#include <functional>

namespace zyr_test {

// Runs the default main context until `done` holds or `seconds` pass.
// Returns whether it holds.
bool run_until(const std::function<bool()>& done, double seconds = 30.0);

// Runs the default main context for `seconds`, for checks that nothing happens
// and to let queued work run.
void run_for(double seconds);

}  // namespace zyr_test
