// Delivering a key press to a window's key controllers, as GTK would, without
// going through the display server.
#pragma once

#include <gtk/gtk.h>

namespace zyr_test {

// Whether one of the window's key controllers took the key.
inline bool press_key(GtkWindow* window, guint keyval) {
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
    bool taken = false;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        gboolean result = FALSE;
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, GdkModifierType(0), &result);
        taken = taken || result;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return taken;
}

}  // namespace zyr_test
