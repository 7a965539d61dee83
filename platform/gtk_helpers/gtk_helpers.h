// Small things every widget-building file needs.
#pragma once

#include <gtk/gtk.h>

#include <initializer_list>

#include "platform/gobj/ref.h"

namespace platform::gtk_helpers {

// A strong reference of ours on a widget, whether it is new (floating: the
// reference is sunk) or already placed in a parent (one is added). Components
// hold one on every widget they touch later: a closed window is finalised at
// once, and a message handled after that must not touch freed widgets.
template <class W>
gobj::Ref<W> keep(GtkWidget* widget) {
    return gobj::Ref<W>::ref_sink(reinterpret_cast<W*>(widget));
}

// Replaces the widget's CSS classes by `classes`.
void set_css_classes(GtkWidget* widget, std::initializer_list<const char*> classes);

}  // namespace platform::gtk_helpers
