/*
 * Holds the non-template root helpers that component.h uses. They take the runtime's reference on
 * a new root, make a root window or native dialog transient for a parent, and destroy it at
 * teardown. runtime_gone makes a send into a closed mailbox fatal, with the shared message.
 */
#include "platform/component/component.h"

#include "platform/fatal/fatal.h"

namespace platform::component::detail {

void runtime_gone() { fatal(runtime_shutdown_message); }

namespace {

// A destroyed window leaves GTK's list of toplevels; destroying it twice is not allowed.
bool is_live_toplevel(GtkWindow* window) {
    GListModel* toplevels = gtk_window_get_toplevels();
    const guint n = g_list_model_get_n_items(toplevels);
    for (guint i = 0; i < n; ++i) {
        auto* item = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        // Each item comes with a new reference, which is dropped at once; the pointer is then used
        // only for comparison.
        g_object_unref(item);
        if (item == window) return true;
    }
    return false;
}

}  // namespace

void destroy_root(GObject* root) {
    if (!root) return;
    if (GTK_IS_WINDOW(root)) {
        // A window missing from the toplevels was already destroyed, so it is skipped. Roots that
        // are neither windows nor native dialogs are left to their reference.
        if (is_live_toplevel(GTK_WINDOW(root))) gtk_window_destroy(GTK_WINDOW(root));
    } else if (GTK_IS_NATIVE_DIALOG(root)) {
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(root));
    }
}

Ref<GObject> adopt_root(gpointer root) {
    // The floating check comes first, so a floating root is sunk whatever its type. Only a root
    // that is not floating reaches the window and full-reference cases.
    if (g_object_is_floating(root)) return Ref<GObject>::ref_sink(G_OBJECT(root));
    if (GTK_IS_WINDOW(root)) return Ref<GObject>::ref(G_OBJECT(root));
    return Ref<GObject>::take(G_OBJECT(root));
}

void set_transient_for(GObject* root, GtkWindow* parent) {
    if (GTK_IS_WINDOW(root))
        gtk_window_set_transient_for(GTK_WINDOW(root), parent);
    else if (GTK_IS_NATIVE_DIALOG(root))
        gtk_native_dialog_set_transient_for(GTK_NATIVE_DIALOG(root), parent);
}

}  // namespace platform::component::detail
