/*
 * Serves decoded video frames to GTK as a GdkPaintable that can be fed from a streaming thread.
 * The streaming thread writes the display size and puts mapped frames into a one-slot mailbox in
 * Shared, all under Shared's mutex. It posts idle callbacks that run on the main thread, where
 * show_pending_frame turns the newest frame into a zero-copy memory texture and invalidates the
 * paintable. Snapshots letterbox that texture to the display aspect ratio and snap it to device
 * pixels. The view reports the shown size back through the same shared state.
 */
#include "platform/paintable_sink/video_paintable.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <utility>

namespace ps = platform::paintable_sink;

namespace {

// State that both threads touch; every field is read and written only while holding lock.
struct Shared {
    std::mutex lock;
    // Display size with pixel aspect ratio applied; 0 means unknown, and snapshot then falls back
    // to the texture's own size.
    int display_width = 0;
    int display_height = 0;
    // Device pixels, as the view last set them.
    int shown_width = 0;
    int shown_height = 0;
    // Kept at 1 or more by video_paintable_set_shown_size, because aligned_to_texture divides by
    // it.
    int scale_factor = 1;
    // One-slot mailbox: a newer frame replaces an unshown one, so the main thread only ever shows
    // the latest frame.
    std::unique_ptr<ps::MappedFrame> mailbox;
};

}  // namespace

// GObject instance memory is not built by C++ constructors, so Shared is heap-allocated and the
// std::function is constructed and destroyed by hand in init and finalize.
struct _ZyrVideoPaintable {
    GObject parent_instance;
    // Written by the streaming thread, read by the main thread.
    Shared* shared;
    // Main thread only.
    std::function<void()> shown_size_changed;
    // Owned reference to the texture being shown; nullptr until the first frame arrives.
    GdkTexture* texture;
    gboolean force_aspect_ratio;
    gboolean use_scaling_filter;
};

// Property ids start at 1 as GObject needs; properties[PROP_0] stays null, and N_PROPS sizes that
// array.
enum { PROP_0, PROP_FORCE_ASPECT_RATIO, PROP_USE_SCALING_FILTER, PROP_GL_CONTEXT, N_PROPS };

static void zyr_video_paintable_iface_init(GdkPaintableInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(ZyrVideoPaintable, zyr_video_paintable, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, zyr_video_paintable_iface_init))

namespace {

// Reads both values under a single lock, so the caller never gets a width from one update and a
// height from another.
void display_size(ZyrVideoPaintable* self, int* width, int* height) {
    std::lock_guard guard(self->shared->lock);
    *width = self->shared->display_width;
    *height = self->shared->display_height;
}

int scale_factor(ZyrVideoPaintable* self) {
    std::lock_guard guard(self->shared->lock);
    return self->shared->scale_factor;
}

// A texture the sink scaled to the size it is drawn at goes onto whole device
// pixels at exactly its own size: GTK then copies it instead of filtering every
// pixel, which is the point of scaling in the sink. The sink's rounding may
// differ from the fitted rectangle by a pixel.
graphene_rect_t aligned_to_texture(const graphene_rect_t& fitted, GdkTexture* texture, int scale) {
    // Texture size in logical pixels. For example, scale 2 with a 1280x720 texture gives 640x360
    // and a tolerance of 0.5.
    const double tw = double(gdk_texture_get_width(texture)) / scale;
    const double th = double(gdk_texture_get_height(texture)) / scale;
    const double tolerance = 1.0 / scale;
    // A texture that is not within one device pixel of the fitted size was not scaled for this
    // view, so it keeps the fitted rectangle and GTK scales it.
    if (std::abs(tw - fitted.size.width) > tolerance || std::abs(th - fitted.size.height) > tolerance) return fitted;
    const double cx = fitted.origin.x + fitted.size.width / 2, cy = fitted.origin.y + fitted.size.height / 2;
    // Keeps the fitted centre and rounds the origin to a device pixel. For example, origin x 10.3
    // and width 640.3 give cx 330.45, and (330.45 - 320) * 2 = 20.9 rounds to 21, so x becomes
    // 10.5.
    const double x = std::round((cx - tw / 2) * scale) / scale, y = std::round((cy - th / 2) * scale) / scale;
    return GRAPHENE_RECT_INIT(float(x), float(y), float(tw), float(th));
}

void paintable_snapshot(GdkPaintable* paintable, GdkSnapshot* gdk_snapshot, double width, double height) {
    auto* self = ZYR_VIDEO_PAINTABLE(paintable);
    // Draws nothing before the first frame or into an empty area.
    if (!self->texture || width <= 0 || height <= 0) return;
    auto* snapshot = GTK_SNAPSHOT(gdk_snapshot);

    int dw = 0, dh = 0;
    display_size(self, &dw, &dh);
    if (dw <= 0 || dh <= 0) {
        dw = gdk_texture_get_width(self->texture);
        dh = gdk_texture_get_height(self->texture);
    }

    graphene_rect_t area = GRAPHENE_RECT_INIT(0.f, 0.f, float(width), float(height));
    graphene_rect_t picture = area;
    if (self->force_aspect_ratio) {
        // Fits the display size inside the area. For example, 800x600 with 1920x1080 gives scale
        // min(0.417, 0.556), so the picture is 800x450 at y 75.
        const double scale = std::min(width / dw, height / dh);
        const double w = dw * scale, h = dh * scale;
        picture = GRAPHENE_RECT_INIT(float((width - w) / 2), float((height - h) / 2), float(w), float(h));
        if (w < width || h < height) {
            const GdkRGBA black = {0.f, 0.f, 0.f, 1.f};
            // The black fill is appended before the texture so that it lies underneath and only
            // the bars stay visible.
            gtk_snapshot_append_color(snapshot, &black, &area);
        }
    }
    picture = aligned_to_texture(picture, self->texture, scale_factor(self));
    gtk_snapshot_append_texture(snapshot, self->texture, &picture);
}

// The picture as it is now, at its display size (a texture alone would lose
// the pixel aspect ratio).
GdkPaintable* paintable_current_image(GdkPaintable* paintable) {
    auto* self = ZYR_VIDEO_PAINTABLE(paintable);
    int w = 0, h = 0;
    display_size(self, &w, &h);
    // With no frame or no display size, returns an empty paintable of that size, which may be 0x0.
    if (!self->texture || w <= 0 || h <= 0) return gdk_paintable_new_empty(w, h);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // Draws at exactly the display size, so force_aspect_ratio leaves no bars and the picture
    // keeps the stream's shape.
    paintable_snapshot(paintable, snapshot, w, h);
    const graphene_size_t size = GRAPHENE_SIZE_INIT(float(w), float(h));
    return gtk_snapshot_free_to_paintable(snapshot, &size);
}

// Each intrinsic getter reports the stream's display size and never the texture or shown size; 0
// means no preference to GTK.
int paintable_intrinsic_width(GdkPaintable* paintable) {
    int w = 0, h = 0;
    display_size(ZYR_VIDEO_PAINTABLE(paintable), &w, &h);
    return w;
}

int paintable_intrinsic_height(GdkPaintable* paintable) {
    int w = 0, h = 0;
    display_size(ZYR_VIDEO_PAINTABLE(paintable), &w, &h);
    return h;
}

double paintable_intrinsic_aspect_ratio(GdkPaintable* paintable) {
    int w = 0, h = 0;
    display_size(ZYR_VIDEO_PAINTABLE(paintable), &w, &h);
    return (w > 0 && h > 0) ? double(w) / h : 0.0;
}

// Runs when GTK drops its last reference to the bytes; deleting the MappedFrame unmaps the
// GStreamer frame.
void free_mapped_frame(gpointer data) { delete static_cast<ps::MappedFrame*>(data); }

// Zero copy: the texture's bytes are the mapped frame, which stays mapped until
// GTK drops the last reference to them.
GdkTexture* texture_from(std::unique_ptr<ps::MappedFrame> mapped) {
    const GstVideoFrame& frame = mapped->frame();
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const gsize stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const gsize pixel_stride = GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, 0);
    // Covers every row through the last pixel of the last row, without the padding after it. For
    // example, stride 7680, width 1920, 4-byte pixels and 1080 rows give 7680 * 1079 + 7680 bytes.
    const gsize size = stride * gsize(height - 1) + pixel_stride * gsize(width);
    const void* data = GST_VIDEO_FRAME_PLANE_DATA(&frame, 0);
    const GdkMemoryFormat format = mapped->format();
    // Ownership of the MappedFrame passes to the GBytes, which frees it through free_mapped_frame.
    GBytes* bytes = g_bytes_new_with_free_func(data, size, free_mapped_frame, mapped.release());
    GdkTexture* texture = gdk_memory_texture_new(width, height, format, bytes, stride);
    // The texture holds its own reference to the bytes, so this one can be released at once.
    g_bytes_unref(bytes);
    return texture;
}

gboolean show_pending_frame(gpointer data) {
    auto* self = ZYR_VIDEO_PAINTABLE(data);
    std::unique_ptr<ps::MappedFrame> frame;
    {
        std::lock_guard guard(self->shared->lock);
        // Only the move happens under the lock; the texture is built after the lock is released,
        // so the streaming thread is not held up.
        frame = std::move(self->shared->mailbox);
    }
    if (!frame) return G_SOURCE_REMOVE;  // dropped by a stop, or taken by an earlier dispatch
    GdkTexture* old = self->texture;
    self->texture = texture_from(std::move(frame));
    // The old texture is released only after the comparison, because both sizes are still needed
    // here.
    const bool size_changed = !old || gdk_texture_get_width(old) != gdk_texture_get_width(self->texture) ||
                              gdk_texture_get_height(old) != gdk_texture_get_height(self->texture);
    if (old) g_object_unref(old);
    // A size change is signalled only when the frame dimensions differ, for example when the sink
    // starts scaling to a new shown size; contents are invalidated for every frame.
    if (size_changed) gdk_paintable_invalidate_size(GDK_PAINTABLE(self));
    gdk_paintable_invalidate_contents(GDK_PAINTABLE(self));
    return G_SOURCE_REMOVE;
}

gboolean notify_size(gpointer data) {
    // Runs on the main thread, where GDK invalidation has to happen; the intrinsic getters already
    // return the new size.
    gdk_paintable_invalidate_size(GDK_PAINTABLE(data));
    return G_SOURCE_REMOVE;
}

// GTK runs on the global default main context; the source holds its own
// reference, so a paintable dropped meanwhile stays valid until it ran.
void invoke_on_main(ZyrVideoPaintable* self, GSourceFunc func) {
    g_idle_add_full(G_PRIORITY_DEFAULT, func, g_object_ref(self), g_object_unref);
}

}  // namespace

static void zyr_video_paintable_iface_init(GdkPaintableInterface* iface) {
    iface->snapshot = paintable_snapshot;
    iface->get_current_image = paintable_current_image;
    iface->get_intrinsic_width = paintable_intrinsic_width;
    iface->get_intrinsic_height = paintable_intrinsic_height;
    iface->get_intrinsic_aspect_ratio = paintable_intrinsic_aspect_ratio;
}

static GParamSpec* properties[N_PROPS];

static void zyr_video_paintable_init(ZyrVideoPaintable* self) {
    self->shared = new Shared();
    // Placement new builds the std::function inside the instance memory that GObject zero-filled.
    new (&self->shown_size_changed) std::function<void()>();
    self->texture = nullptr;
    self->force_aspect_ratio = TRUE;
    self->use_scaling_filter = FALSE;
}

static void zyr_video_paintable_finalize(GObject* object) {
    auto* self = ZYR_VIDEO_PAINTABLE(object);
    // Releases the last texture; GTK may still hold its bytes, which stay mapped until GTK lets
    // them go.
    g_clear_object(&self->texture);
    self->shown_size_changed.~function();
    // Deleting Shared also destroys any frame left in the mailbox, which unmaps it.
    delete self->shared;
    G_OBJECT_CLASS(zyr_video_paintable_parent_class)->finalize(object);
}

static void zyr_video_paintable_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = ZYR_VIDEO_PAINTABLE(object);
    switch (id) {
        case PROP_FORCE_ASPECT_RATIO: g_value_set_boolean(value, self->force_aspect_ratio); break;
        case PROP_USE_SCALING_FILTER: g_value_set_boolean(value, self->use_scaling_filter); break;
        // Reads as null because textures here are memory textures and no GL context is involved.
        case PROP_GL_CONTEXT: g_value_set_object(value, nullptr); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void zyr_video_paintable_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = ZYR_VIDEO_PAINTABLE(object);
    switch (id) {
        case PROP_FORCE_ASPECT_RATIO: {
            const gboolean v = g_value_get_boolean(value);
            // Setting the same value again returns early, so there is no redraw and no notify;
            // G_PARAM_EXPLICIT_NOTIFY makes this explicit notify the only one.
            if (v == self->force_aspect_ratio) return;
            self->force_aspect_ratio = v;
            gdk_paintable_invalidate_contents(GDK_PAINTABLE(self));
            g_object_notify_by_pspec(object, pspec);
            break;
        }
        case PROP_USE_SCALING_FILTER: {
            // Kept for the player's configuration; GTK 4.8 has no call that
            // chooses the filter of a texture node.
            const gboolean v = g_value_get_boolean(value);
            // Notifies listeners but does not invalidate, since drawing does not read this flag.
            if (v == self->use_scaling_filter) return;
            self->use_scaling_filter = v;
            g_object_notify_by_pspec(object, pspec);
            break;
        }
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void zyr_video_paintable_class_init(ZyrVideoPaintableClass* klass) {
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->finalize = zyr_video_paintable_finalize;
    object_class->get_property = zyr_video_paintable_get_property;
    object_class->set_property = zyr_video_paintable_set_property;
    const auto rw = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
    properties[PROP_FORCE_ASPECT_RATIO] =
        g_param_spec_boolean("force-aspect-ratio", "Force aspect ratio",
                             "Keep the picture's display aspect ratio, with black bars", TRUE, rw);
    properties[PROP_USE_SCALING_FILTER] = g_param_spec_boolean(
        "use-scaling-filter", "Use scaling filter", "Use a smoothing filter when the picture is scaled", FALSE, rw);
    properties[PROP_GL_CONTEXT] = g_param_spec_object(
        "gl-context", "GL context", "The GL context textures are made with; none for memory textures",
        GDK_TYPE_GL_CONTEXT, GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
    g_object_class_install_properties(object_class, N_PROPS, properties);
}

namespace platform::paintable_sink {

ZyrVideoPaintable* video_paintable_new() {
    // Returns a new object with a floating-free reference that the caller owns.
    return ZYR_VIDEO_PAINTABLE(g_object_new(ZYR_TYPE_VIDEO_PAINTABLE, nullptr));
}

void video_paintable_set_display_size(ZyrVideoPaintable* self, int width, int height) {
    {
        std::lock_guard guard(self->shared->lock);
        // An unchanged size returns before anything is queued, so repeated caps with the same size
        // post no main-thread work.
        if (self->shared->display_width == width && self->shared->display_height == height) return;
        self->shared->display_width = width;
        self->shared->display_height = height;
    }
    // Size invalidation must run on the main thread, so it is posted there.
    invoke_on_main(self, notify_size);
}

void video_paintable_set_shown_size(ZyrVideoPaintable* self, int width, int height, int scale_factor) {
    scale_factor = std::max(scale_factor, 1);
    // Unknown sizes become 0x0 in device pixels. For example, 400x300 at scale 2 becomes 800x600,
    // and 400x0 becomes 0x0.
    const int device_width = width > 0 && height > 0 ? width * scale_factor : 0;
    const int device_height = width > 0 && height > 0 ? height * scale_factor : 0;
    {
        std::lock_guard guard(self->shared->lock);
        if (self->shared->shown_width == device_width && self->shared->shown_height == device_height &&
            self->shared->scale_factor == scale_factor)
            return;
        self->shared->shown_width = device_width;
        self->shared->shown_height = device_height;
        self->shared->scale_factor = scale_factor;
    }
    // Called after the lock is released: the callback may call video_paintable_shown_size, and
    // std::mutex is not recursive.
    if (self->shown_size_changed) self->shown_size_changed();
}

void video_paintable_shown_size(ZyrVideoPaintable* self, int* width, int* height) {
    std::lock_guard guard(self->shared->lock);
    *width = self->shared->shown_width;
    *height = self->shared->shown_height;
}

void video_paintable_on_shown_size_changed(ZyrVideoPaintable* self, std::function<void()> callback) {
    // Not locked; only the main thread reads this, in video_paintable_set_shown_size.
    self->shown_size_changed = std::move(callback);
}

void video_paintable_push_frame(ZyrVideoPaintable* self, std::unique_ptr<MappedFrame> frame) {
    // Declared outside the locked block so that a displaced frame is unmapped after the lock is
    // released.
    std::unique_ptr<MappedFrame> replaced;
    bool was_empty;
    {
        std::lock_guard guard(self->shared->lock);
        was_empty = !self->shared->mailbox;
        replaced = std::exchange(self->shared->mailbox, std::move(frame));
    }
    // An occupied slot already has a dispatch on its way.
    if (was_empty) invoke_on_main(self, show_pending_frame);
}

void video_paintable_drop_pending(ZyrVideoPaintable* self) {
    // Declared before the guard, so it is destroyed after the guard and the frame is unmapped
    // outside the lock; the pending dispatch then finds the slot empty.
    std::unique_ptr<MappedFrame> dropped;
    std::lock_guard guard(self->shared->lock);
    dropped = std::move(self->shared->mailbox);
}

// Main thread only, because the texture field is written there without a lock.
GdkTexture* video_paintable_texture(ZyrVideoPaintable* self) { return self->texture; }

}  // namespace platform::paintable_sink
