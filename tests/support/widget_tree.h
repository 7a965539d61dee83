// Looking through a GTK widget tree from a test.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace zyr_test {

// The first widget, depth first from `root` itself, for which `match` holds; nullptr when none.
inline GtkWidget* find_widget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
    if (match(root)) return root;
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        if (GtkWidget* found = find_widget(c, match)) return found;
    return nullptr;
}

}  // namespace zyr_test
