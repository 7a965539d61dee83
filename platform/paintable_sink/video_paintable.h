// The paintable behind the sink's "paintable" property.
//
// The streaming thread publishes the display size and drops each mapped frame
// into a one-slot mailbox; the GTK main thread takes the newest frame from it,
// wraps the mapped memory as a GdkMemoryTexture and invalidates the contents.
//
// The view tells the paintable the size it shows the picture at, so the sink
// can scale each frame to it off the main thread: a texture that already has
// the size it is drawn at is a plain copy for GTK, while scaling a full-size
// frame on every draw is what keeps a machine without a GPU from keeping up.
#pragma once

#include <gdk/gdk.h>
#include <gst/video/video.h>

#include <functional>
#include <memory>

G_BEGIN_DECLS
#define ZYR_TYPE_VIDEO_PAINTABLE (zyr_video_paintable_get_type())
G_DECLARE_FINAL_TYPE(ZyrVideoPaintable, zyr_video_paintable, ZYR, VIDEO_PAINTABLE, GObject)
G_END_DECLS

namespace platform::paintable_sink {

// A frame kept mapped until the texture made from it is released.
class MappedFrame {
public:
    // Takes over a mapped frame.
    MappedFrame(const GstVideoFrame& frame, GdkMemoryFormat format) : frame_(frame), format_(format) {}
    ~MappedFrame() { gst_video_frame_unmap(&frame_); }
    MappedFrame(const MappedFrame&) = delete;
    MappedFrame& operator=(const MappedFrame&) = delete;

    const GstVideoFrame& frame() const { return frame_; }
    GdkMemoryFormat format() const { return format_; }

private:
    GstVideoFrame frame_;
    GdkMemoryFormat format_;
};

ZyrVideoPaintable* video_paintable_new();

// Streaming thread: the size the picture is shown at (pixel aspect ratio
// applied). Readable at once through the intrinsic size; the size-change
// notification follows on the main thread.
void video_paintable_set_display_size(ZyrVideoPaintable* self, int width, int height);

// Main thread: the picture is shown at width x height logical pixels on a
// display of the given scale factor. Zero or negative sizes mean unknown (the
// sink then keeps the source's size). The paintable's intrinsic size stays the
// stream's display size whatever is set here.
void video_paintable_set_shown_size(ZyrVideoPaintable* self, int width, int height, int scale_factor);

// Any thread: the shown size in device pixels; 0 x 0 when unknown.
void video_paintable_shown_size(ZyrVideoPaintable* self, int* width, int* height);

// Called on the main thread after the shown size changed (the sink converts
// a paused picture again). Set once, before the paintable is shared.
void video_paintable_on_shown_size_changed(ZyrVideoPaintable* self, std::function<void()> callback);

// Streaming thread: replaces a frame that was not shown yet; never waits for
// the main thread.
void video_paintable_push_frame(ZyrVideoPaintable* self, std::unique_ptr<MappedFrame> frame);

// Drops a frame that was not shown yet (the sink stops).
void video_paintable_drop_pending(ZyrVideoPaintable* self);

// The texture shown now (main thread), or nullptr; transfer none.
GdkTexture* video_paintable_texture(ZyrVideoPaintable* self);

}  // namespace platform::paintable_sink
