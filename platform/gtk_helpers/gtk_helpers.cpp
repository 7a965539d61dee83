#include "platform/gtk_helpers/gtk_helpers.h"

#include <vector>

namespace platform::gtk_helpers {

void set_css_classes(GtkWidget* widget, std::initializer_list<const char*> classes) {
    // GTK takes a NULL-terminated array.
    std::vector<const char*> list(classes);
    list.push_back(nullptr);
    gtk_widget_set_css_classes(widget, list.data());
}

}  // namespace platform::gtk_helpers
