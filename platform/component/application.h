// Running a libadwaita application with a root component.
//
//   AdwApplication* app = adw_application_new("com.example.App", G_APPLICATION_FLAGS_NONE);
//   int status = platform::component::run_application<MainWindow>(app, MainWindow::Init{...});
//
// On "startup" the root component is built from `init` (its root must be a
// GtkWindow; it is added to the application before the component's constructor
// runs, so gtk_window_get_application works there). On "activate" the
// application's active window is presented. g_application_run gets no
// command-line arguments. When it returns, the root component is torn down
// (its children first, see component.h) before run_application returns.
#pragma once

#include <adwaita.h>

#include <functional>
#include <optional>

#include "platform/component/component.h"

namespace platform::component {

namespace detail {
// Runs `app` with empty arguments; `startup` runs on "startup", `teardown` after the loop.
int run_with(GApplication* app, std::function<void()> startup, std::function<void()> teardown);
}  // namespace detail

template <class C>
int run_application(AdwApplication* app, typename C::Init init) {
    std::optional<Controller<C>> root;
    return detail::run_with(
        G_APPLICATION(app),
        [&] {
            Builder<C> builder;
            gtk_application_add_window(GTK_APPLICATION(app), GTK_WINDOW(builder.widget()));
            root.emplace(std::move(builder).launch(std::move(init)).detach());
        },
        [&] { root.reset(); });
}

}  // namespace platform::component
