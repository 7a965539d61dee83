#include "zyr-tessel-components/src/init.h"

#include <adwaita.h>
#include <gtk/gtk.h>

#include "zyr-tessel-components/src/icons.h"
#include "zyr-tessel-components/src/localization.h"

namespace zyr_tessel_components {

namespace {

platform::Status init_gtk() {
    if (gtk_is_initialized()) return {};
    // GTK belongs to the thread that owns the default main context; this one
    // keeps it for the life of the process.
    if (!g_main_context_acquire(g_main_context_default()))
        return platform::Error("Failed to acquire default main context");
    if (!gtk_init_check()) return platform::Error("Failed to initialize GTK");
    return {};
}

}  // namespace

platform::Status init() {
    localization::init();
    if (auto status = init_gtk(); !status) return status;
    adw_init();
    icons::init();
    return {};
}

}  // namespace zyr_tessel_components
