#include "tests/support/gtk_init.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

namespace zyr_test {

void init_gtk() {
    if (gtk_init_check()) return;
    // GTK counts itself initialised after a first try without a display, so the
    // display is opened again directly; the first one opened becomes the default.
    for (int attempt = 0; attempt < 50 && !gdk_display_get_default(); ++attempt) {
        g_usleep(100 * 1000);
        gdk_display_open(nullptr);
    }
    if (!gdk_display_get_default()) {
        std::fprintf(stderr, "cannot open display %s\n", g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "(unset)");
        std::exit(1);
    }
}

}  // namespace zyr_test
