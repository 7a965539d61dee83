#include "tests/support/main_loop.h"

#include <glib.h>

namespace zyr_test {

bool run_until(const std::function<bool()>& done, double seconds) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
    while (!done()) {
        if (g_get_monotonic_time() >= deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        // Sleeps a little between passes, so a wait on another thread's work
        // does not take a whole core from it.
        g_usleep(1000);
    }
    return true;
}

void run_for(double seconds) {
    run_until([] { return false; }, seconds);
}

}  // namespace zyr_test
