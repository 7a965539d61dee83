#include "platform/component/item_list.h"

namespace platform::component {

std::string EntryIndex::debug_string() const {
    const std::size_t p = current_index();
    return p == removed ? "EntryIndex(removed)" : "EntryIndex(" + std::to_string(p) + ")";
}

namespace detail {

GtkWidget* default_item_root(GtkWidget* container) {
    if (GTK_IS_LIST_BOX(container)) return gtk_list_box_row_new();
    if (GTK_IS_FLOW_BOX(container)) return gtk_flow_box_child_new();
    return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
}

GtkWidget* container_insert(GtkWidget* container, GtkWidget* root, GtkWidget* previous, std::size_t position) {
    if (GTK_IS_LIST_BOX(container)) {
        // A root that is not a row gets wrapped in one; that row is what the list box holds.
        gtk_list_box_insert(GTK_LIST_BOX(container), root, static_cast<int>(position));
        return GTK_IS_LIST_BOX_ROW(root) ? root : gtk_widget_get_parent(root);
    }
    if (GTK_IS_FLOW_BOX(container)) {
        gtk_flow_box_insert(GTK_FLOW_BOX(container), root, static_cast<int>(position));
        return GTK_IS_FLOW_BOX_CHILD(root) ? root : gtk_widget_get_parent(root);
    }
    if (GTK_IS_BOX(container)) {
        gtk_box_insert_child_after(GTK_BOX(container), root, previous);
        return root;
    }
    gtk_widget_insert_after(root, container, previous);
    return root;
}

void container_remove(GtkWidget* container, GtkWidget* placed, GtkWidget* root) {
    if (!placed) return;
    // A row the list made around the root lets go of it, so the root can be placed again.
    if (placed != root && GTK_IS_LIST_BOX_ROW(placed)) gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(placed), nullptr);
    if (placed != root && GTK_IS_FLOW_BOX_CHILD(placed))
        gtk_flow_box_child_set_child(GTK_FLOW_BOX_CHILD(placed), nullptr);
    if (GTK_IS_LIST_BOX(container))
        gtk_list_box_remove(GTK_LIST_BOX(container), placed);
    else if (GTK_IS_FLOW_BOX(container))
        gtk_flow_box_remove(GTK_FLOW_BOX(container), placed);
    else if (GTK_IS_BOX(container))
        gtk_box_remove(GTK_BOX(container), placed);
    else
        gtk_widget_unparent(placed);
}

}  // namespace detail

}  // namespace platform::component
