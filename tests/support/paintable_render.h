// Drawing a GDK paintable into memory, so a test can read its pixels.
#pragma once

#include <gtk/gtk.h>

namespace zyr_test {

// The paintable drawn at width x height into a new ARGB32 image surface (the
// caller destroys it); nullptr when it draws nothing.
inline cairo_surface_t* render_paintable_to_surface(GdkPaintable* paintable, int width, int height) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    gsk_render_node_unref(node);
    cairo_surface_flush(surface);
    return surface;
}

}  // namespace zyr_test
