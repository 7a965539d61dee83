/*
 * Drives the main loop for run_application. A startup hook builds the root component, and an
 * activate handler presents the active window if there is one. The application then runs with no
 * arguments, and both handlers are disconnected before teardown runs.
 */
#include "platform/component/application.h"

#include "platform/gobj/signal.h"

namespace platform::component::detail {

int run_with(GApplication* app, std::function<void()> startup, std::function<void()> teardown) {
    int status;
    {
        auto on_startup = gobj::connect(app, "startup", [&startup](GApplication*) { startup(); });
        auto on_activate = gobj::connect(app, "activate", [](GApplication* application) {
            if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application)))
                gtk_window_present(window);
        });
        // With argc 0, argv must still be a null-terminated array.
        char* no_args[] = {nullptr};
        status = g_application_run(app, 0, no_args);
        // Signal handlers go before the components do.
    }
    teardown();
    return status;
}

}  // namespace platform::component::detail
