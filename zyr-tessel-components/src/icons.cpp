/*
 * Registers the icon resource bundle built into the program and adds its root and
 * "scalable/actions" directories to the default display's icon theme, so buttons can find their
 * symbolic icons by name. The process stops if the bundle or the default display is missing, so
 * GDK needs a display before this call.
 */
#include "zyr-tessel-components/src/icons.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/fatal/fatal.h"

// Generated from icons/icons.gresource.xml.
extern "C" GResource* zyr_tessel_components_icons_get_resource(void);

namespace zyr_tessel_components::icons {

void init() {
    GResource* bundle = zyr_tessel_components_icons_get_resource();
    if (!bundle) platform::fatal("Cannot register the symbolic icon resources");
    g_resources_register(bundle);

    GdkDisplay* display = gdk_display_get_default();
    if (!display) platform::fatal("Cannot get the GDK default display");
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    gtk_icon_theme_add_resource_path(theme, kResourceRoot);
    gtk_icon_theme_add_resource_path(theme, (std::string(kResourceRoot) + "/scalable/actions").c_str());
}

}  // namespace zyr_tessel_components::icons
