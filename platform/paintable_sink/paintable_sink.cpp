#include "platform/paintable_sink/paintable_sink.h"

#include <gst/video/gstvideosink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/heap/heap.h"
#include "platform/paintable_sink/frame_size.h"
#include "platform/paintable_sink/video_paintable.h"
#include "zyr_version.h"

GST_DEBUG_CATEGORY_STATIC(paintable_sink_debug);
#define GST_CAT_DEFAULT paintable_sink_debug

namespace ps = platform::paintable_sink;

namespace {

// The layouts frames reach GTK in. GTK 4.8 turns every memory texture into
// cairo's premultiplied layout for the cairo renderer, and has quick integer
// paths only from straight or opaque 8-bit layouts: its own layout would go
// through floats, which cost the main thread more than scaling the frame.
// Opaque RGB is also what GL uploads as it stands, and a quarter smaller.
struct Layout {
    GstVideoFormat video;
    GdkMemoryFormat memory;
};
constexpr Layout kOpaque{GST_VIDEO_FORMAT_RGB, GDK_MEMORY_R8G8B8};
constexpr Layout kAlpha{GST_VIDEO_FORMAT_BGRA, GDK_MEMORY_B8G8R8A8};

// Everything the converter reads that decoders and the compositor commonly
// give, the output layouts first so that a source able to produce them needs
// no conversion at all. YUV is taken as it is: converting it here, to the shown
// size, is far cheaper than a full-size conversion upstream.
constexpr GstVideoFormat kFormats[] = {
    kOpaque.video,
    kAlpha.video,
    GST_VIDEO_FORMAT_BGRx,
    GST_VIDEO_FORMAT_I420,
    GST_VIDEO_FORMAT_YV12,
    GST_VIDEO_FORMAT_NV12,
    GST_VIDEO_FORMAT_NV21,
    GST_VIDEO_FORMAT_Y42B,
    GST_VIDEO_FORMAT_Y444,
    GST_VIDEO_FORMAT_AYUV,
    GST_VIDEO_FORMAT_YUY2,
    GST_VIDEO_FORMAT_UYVY,
    GST_VIDEO_FORMAT_ARGB,
    GST_VIDEO_FORMAT_RGBA,
    GST_VIDEO_FORMAT_ABGR,
    GST_VIDEO_FORMAT_RGBx,
    GST_VIDEO_FORMAT_xRGB,
    GST_VIDEO_FORMAT_xBGR,
    GST_VIDEO_FORMAT_BGR,
    GST_VIDEO_FORMAT_GRAY8,
    GST_VIDEO_FORMAT_I420_10LE,
    GST_VIDEO_FORMAT_I422_10LE,
    GST_VIDEO_FORMAT_Y444_10LE,
    GST_VIDEO_FORMAT_P010_10LE,
    GST_VIDEO_FORMAT_RGBA64_LE,
};

GstCaps* sink_caps() {
    GValue list = G_VALUE_INIT;
    gst_value_list_init(&list, G_N_ELEMENTS(kFormats));
    for (GstVideoFormat format : kFormats) {
        GValue v = G_VALUE_INIT;
        g_value_init(&v, G_TYPE_STRING);
        g_value_set_static_string(&v, gst_video_format_to_string(format));
        gst_value_list_append_and_take_value(&list, &v);
    }
    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height", GST_TYPE_INT_RANGE, 1,
                            G_MAXINT, "framerate", GST_TYPE_FRACTION_RANGE, 0, 1, G_MAXINT, 1, nullptr);
    gst_caps_set_value(caps, "format", &list);
    g_value_unset(&list);
    return caps;
}

guint converter_threads() { return std::clamp(g_get_num_processors(), 1u, 8u); }

}  // namespace

G_BEGIN_DECLS
#define ZYR_TYPE_PAINTABLE_SINK (zyr_paintable_sink_get_type())
G_DECLARE_FINAL_TYPE(ZyrPaintableSink, zyr_paintable_sink, ZYR, PAINTABLE_SINK, GstVideoSink)
G_END_DECLS

// Frames are converted by the streaming thread and, for a paused picture whose
// shown size changed, by the sink's own worker; `lock` keeps the two apart.
// Neither ever waits for the main thread: the output pool has no upper bound,
// so the frames GTK still holds never make an acquire block.
struct Conversion {
    std::mutex lock;
    GstVideoInfo in_info;
    GstVideoInfo out_info;
    GstVideoConverter* converter = nullptr;
    GstBufferPool* pool = nullptr;
    // The layout of the frames handed to GTK, by whether the video has alpha.
    Layout layout = kOpaque;
    // Planar YUV is scaled in its own format first, into `scaled`: the
    // converter then turns it into RGB on its fast path, which costs a
    // quarter less than scaling and converting in one general pass.
    GstVideoConverter* scaler = nullptr;
    GstVideoInfo scaled_info;
    GstBuffer* scaled = nullptr;

    ~Conversion() { reset(); }
    void reset() {
        if (converter) gst_video_converter_free(converter);
        converter = nullptr;
        if (scaler) gst_video_converter_free(scaler);
        scaler = nullptr;
        if (scaled) gst_buffer_unref(scaled);
        scaled = nullptr;
        if (pool) {
            // Frames still on screen go back to an inactive pool and are freed there.
            gst_buffer_pool_set_active(pool, FALSE);
            gst_object_unref(pool);
        }
        pool = nullptr;
    }
};

struct _ZyrPaintableSink {
    GstVideoSink parent_instance;
    ZyrVideoPaintable* paintable;
    Conversion* conversion;
    // Converts the paused picture again at a new shown size; one job at a time.
    GThreadPool* reconvert;
};

enum { PROP_0, PROP_PAINTABLE };

G_DEFINE_FINAL_TYPE(ZyrPaintableSink, zyr_paintable_sink, GST_TYPE_VIDEO_SINK)

namespace {

// Makes the converter and output pool for frames of `in` at `size`; the
// caller holds the conversion lock.
GstVideoConverter* new_converter(const GstVideoInfo& in, const GstVideoInfo& out) {
    GstStructure* config = gst_structure_new(
        "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, converter_threads(),
        GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_LINEAR,
        GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, nullptr);
    return gst_video_converter_new(&in, &out, config);
}

// The formats the converter scales plane by plane and then turns into RGB
// on a fast path of its own.
bool scales_first(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_I420:
        case GST_VIDEO_FORMAT_YV12:
        case GST_VIDEO_FORMAT_NV12:
        case GST_VIDEO_FORMAT_NV21:
        case GST_VIDEO_FORMAT_Y42B:
        case GST_VIDEO_FORMAT_Y444: return true;
        default: return false;
    }
}

bool prepare(Conversion& c, ps::Size size) {
    if (c.converter && GST_VIDEO_INFO_WIDTH(&c.out_info) == size.width &&
        GST_VIDEO_INFO_HEIGHT(&c.out_info) == size.height)
        return true;
    c.reset();
    gst_video_info_set_interlaced_format(&c.out_info, c.layout.video, GST_VIDEO_INFO_INTERLACE_MODE(&c.in_info),
                                         guint(size.width), guint(size.height));
    // The converter insists on these matching; they mean nothing to a picture.
    GST_VIDEO_INFO_FPS_N(&c.out_info) = GST_VIDEO_INFO_FPS_N(&c.in_info);
    GST_VIDEO_INFO_FPS_D(&c.out_info) = GST_VIDEO_INFO_FPS_D(&c.in_info);
    const bool scaling =
        size.width != GST_VIDEO_INFO_WIDTH(&c.in_info) || size.height != GST_VIDEO_INFO_HEIGHT(&c.in_info);
    if (scaling && scales_first(GST_VIDEO_INFO_FORMAT(&c.in_info))) {
        // The source's format, colours and chroma siting at the output's size.
        c.scaled_info = c.in_info;
        gst_video_info_set_interlaced_format(&c.scaled_info, GST_VIDEO_INFO_FORMAT(&c.in_info),
                                             GST_VIDEO_INFO_INTERLACE_MODE(&c.in_info), guint(size.width),
                                             guint(size.height));
        c.scaled_info.colorimetry = c.in_info.colorimetry;
        c.scaled_info.chroma_site = c.in_info.chroma_site;
        GST_VIDEO_INFO_FPS_N(&c.scaled_info) = GST_VIDEO_INFO_FPS_N(&c.in_info);
        GST_VIDEO_INFO_FPS_D(&c.scaled_info) = GST_VIDEO_INFO_FPS_D(&c.in_info);
        c.scaler = new_converter(c.in_info, c.scaled_info);
        c.converter = new_converter(c.scaled_info, c.out_info);
        c.scaled = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&c.scaled_info), nullptr);
        if (!c.scaler || !c.converter || !c.scaled) {
            c.reset();
            return false;
        }
    } else {
        c.converter = new_converter(c.in_info, c.out_info);
        if (!c.converter) return false;
    }

    c.pool = gst_video_buffer_pool_new();
    GstStructure* pool_config = gst_buffer_pool_get_config(c.pool);
    GstCaps* caps = gst_video_info_to_caps(&c.out_info);
    gst_buffer_pool_config_set_params(pool_config, caps, guint(GST_VIDEO_INFO_SIZE(&c.out_info)), 0, 0);
    gst_caps_unref(caps);
    if (!gst_buffer_pool_set_config(c.pool, pool_config) || !gst_buffer_pool_set_active(c.pool, TRUE)) {
        c.reset();
        return false;
    }
    return true;
}

// The frame in `buffer` as GTK will draw it: mapped as it is when it already
// is in the output layout at the wanted size, otherwise converted into a
// frame of the output pool. Null on failure; the caller holds the lock.
std::unique_ptr<ps::MappedFrame> frame_for_paintable(Conversion& c, GstBuffer* buffer, ps::Size shown) {
    const ps::Size source{GST_VIDEO_INFO_WIDTH(&c.in_info), GST_VIDEO_INFO_HEIGHT(&c.in_info)};
    const ps::Size size = ps::converted_size(source, ps::display_size(c.in_info), shown);
    GstVideoFrame in;
    if (!gst_video_frame_map(&in, &c.in_info, buffer, GST_MAP_READ)) return nullptr;
    if (GST_VIDEO_INFO_FORMAT(&c.in_info) == c.layout.video && size == source)
        return std::make_unique<ps::MappedFrame>(in, c.layout.memory);  // zero copy

    GstBuffer* out_buffer = nullptr;
    GstVideoFrame out;
    const bool ready = prepare(c, size) &&
                       gst_buffer_pool_acquire_buffer(c.pool, &out_buffer, nullptr) == GST_FLOW_OK &&
                       gst_video_frame_map(&out, &c.out_info, out_buffer, GST_MAP_READWRITE);
    if (!ready) {
        if (out_buffer) gst_buffer_unref(out_buffer);
        gst_video_frame_unmap(&in);
        return nullptr;
    }
    bool converted = true;
    if (c.scaler) {
        GstVideoFrame scaled;
        converted = gst_video_frame_map(&scaled, &c.scaled_info, c.scaled, GST_MAP_READWRITE);
        if (converted) {
            gst_video_converter_frame(c.scaler, &in, &scaled);
            gst_video_converter_frame(c.converter, &scaled, &out);
            gst_video_frame_unmap(&scaled);
        }
    } else {
        gst_video_converter_frame(c.converter, &in, &out);
    }
    gst_video_frame_unmap(&in);
    // The mapped frame holds its own reference; when GTK lets go of it the
    // buffer returns to the pool.
    gst_buffer_unref(out_buffer);
    auto frame = std::make_unique<ps::MappedFrame>(out, c.layout.memory);
    return converted ? std::move(frame) : nullptr;
}

ps::Size shown_size(ZyrPaintableSink* self) {
    ps::Size shown;
    ps::video_paintable_shown_size(self->paintable, &shown.width, &shown.height);
    return shown;
}

// Worker: the picture a paused sink shows, converted again for the new shown
// size, so that a zoom or a larger window while paused is as sharp as playing.
void reconvert_last_frame(gpointer data, gpointer) {
    auto* self = static_cast<ZyrPaintableSink*>(data);
    if (GstSample* sample = gst_base_sink_get_last_sample(GST_BASE_SINK(self))) {
        std::unique_ptr<ps::MappedFrame> frame;
        {
            std::lock_guard guard(self->conversion->lock);
            // Caps that changed since this frame make it stale; the next one comes anyway.
            GstCaps* caps = gst_sample_get_caps(sample);
            GstVideoInfo info;
            if (caps && gst_video_info_from_caps(&info, caps) &&
                gst_video_info_is_equal(&info, &self->conversion->in_info))
                frame = frame_for_paintable(*self->conversion, gst_sample_get_buffer(sample), shown_size(self));
        }
        if (frame) ps::video_paintable_push_frame(self->paintable, std::move(frame));
        gst_sample_unref(sample);
    }
    gst_object_unref(self);
}

// Main thread, after the view set a new shown size.
void shown_size_changed(GWeakRef* weak) {
    auto* self = static_cast<ZyrPaintableSink*>(g_weak_ref_get(weak));
    if (!self) return;
    // Playing, the next frame already has the new size.
    if (GST_STATE(self) == GST_STATE_PAUSED) {
        g_thread_pool_push(self->reconvert, self, nullptr);
        return;
    }
    gst_object_unref(self);
}

}  // namespace

static gboolean sink_set_info(GstVideoSink* video_sink, GstCaps*, const GstVideoInfo* info) {
    auto* self = ZYR_PAINTABLE_SINK(video_sink);
    {
        std::lock_guard guard(self->conversion->lock);
        self->conversion->reset();
        self->conversion->in_info = *info;
        self->conversion->layout = GST_VIDEO_INFO_HAS_ALPHA(info) ? kAlpha : kOpaque;
    }
    const ps::Size display = ps::display_size(*info);
    // Published before returning: the play library reports the new video
    // dimensions from these caps, and whoever reads the paintable's size then
    // must find it already.
    ps::video_paintable_set_display_size(self->paintable, display.width, display.height);
    return TRUE;
}

static GstFlowReturn sink_show_frame(GstVideoSink* video_sink, GstBuffer* buffer) {
    auto* self = ZYR_PAINTABLE_SINK(video_sink);
    std::unique_ptr<ps::MappedFrame> frame;
    {
        std::lock_guard guard(self->conversion->lock);
        frame = frame_for_paintable(*self->conversion, buffer, shown_size(self));
    }
    if (!frame) {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Cannot map or convert a video frame"), (nullptr));
        return GST_FLOW_ERROR;
    }
    ps::video_paintable_push_frame(self->paintable, std::move(frame));
    return GST_FLOW_OK;
}

static gboolean sink_propose_allocation(GstBaseSink*, GstQuery* query) {
    GstCaps* caps = nullptr;
    gboolean need_pool = FALSE;
    gst_query_parse_allocation(query, &caps, &need_pool);
    GstVideoInfo info;
    if (caps && gst_video_info_from_caps(&info, caps)) {
        // One frame on screen, one in the mailbox and one being handed over
        // when frames go to GTK as they are: an upstream pool must not run dry
        // while they are held.
        gst_query_add_allocation_pool(query, nullptr, guint(GST_VIDEO_INFO_SIZE(&info)), 3, 0);
    }
    // Frames with padded rows are read as they are: mapping follows the meta.
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    return TRUE;
}

// A new file starts: give back what the last one's frames left free in the
// allocator. Frames are megabytes each, allocated and freed by the decoder's,
// the converter's and GTK's threads; glibc keeps what they free in one arena
// per thread and never returns it, so without this every file a playlist
// switches to adds hundreds of megabytes that no other thread can reuse.
static gboolean sink_start(GstBaseSink*) {
    platform::heap::release_free_pages();
    return TRUE;
}

static gboolean sink_stop(GstBaseSink* base_sink) {
    auto* self = ZYR_PAINTABLE_SINK(base_sink);
    ps::video_paintable_drop_pending(self->paintable);
    // The converter's buffers of the last file are no use for the next one.
    std::lock_guard guard(self->conversion->lock);
    self->conversion->reset();
    return TRUE;
}

static void zyr_paintable_sink_init(ZyrPaintableSink* self) {
    self->paintable = ps::video_paintable_new();
    self->conversion = new Conversion();
    gst_video_info_init(&self->conversion->in_info);
    gst_video_info_init(&self->conversion->out_info);
    self->reconvert = g_thread_pool_new(reconvert_last_frame, nullptr, 1, FALSE, nullptr);
    // The paintable may outlive the sink (the view holds it): a weak reference.
    auto weak = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* w) {
        g_weak_ref_clear(w);
        delete w;
    });
    g_weak_ref_init(weak.get(), self);
    ps::video_paintable_on_shown_size_changed(self->paintable, [weak] { shown_size_changed(weak.get()); });
}

static void zyr_paintable_sink_finalize(GObject* object) {
    auto* self = ZYR_PAINTABLE_SINK(object);
    // Every queued job holds a reference, so none is queued now; the last
    // reference may have been the running job's own, dropped on the pool's
    // thread, where waiting for the pool would wait for itself.
    g_thread_pool_free(self->reconvert, FALSE, FALSE);
    delete self->conversion;
    g_clear_object(&self->paintable);
    G_OBJECT_CLASS(zyr_paintable_sink_parent_class)->finalize(object);
}
static void zyr_paintable_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = ZYR_PAINTABLE_SINK(object);
    switch (id) {
        case PROP_PAINTABLE: g_value_set_object(value, self->paintable); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void zyr_paintable_sink_class_init(ZyrPaintableSinkClass* klass) {
    GST_DEBUG_CATEGORY_INIT(paintable_sink_debug, "gtk4paintablesink", 0, "GTK 4 paintable video sink");
    auto* object_class = G_OBJECT_CLASS(klass);
    auto* element_class = GST_ELEMENT_CLASS(klass);
    auto* base_sink_class = GST_BASE_SINK_CLASS(klass);
    auto* video_sink_class = GST_VIDEO_SINK_CLASS(klass);

    object_class->finalize = zyr_paintable_sink_finalize;
    object_class->get_property = zyr_paintable_sink_get_property;
    g_object_class_install_property(
        object_class, PROP_PAINTABLE,
        g_param_spec_object("paintable", "Paintable", "The GdkPaintable that shows the video", GDK_TYPE_PAINTABLE,
                            GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

    gst_element_class_set_static_metadata(element_class, "GTK 4 Paintable Sink", "Sink/Video",
                                          "Shows video frames in a GdkPaintable for GTK 4 widgets", "Velmora");
    GstCaps* caps = sink_caps();
    gst_element_class_add_pad_template(element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);

    base_sink_class->propose_allocation = sink_propose_allocation;
    base_sink_class->start = sink_start;
    base_sink_class->stop = sink_stop;
    video_sink_class->set_info = sink_set_info;
    video_sink_class->show_frame = sink_show_frame;
}

namespace platform::paintable_sink {

namespace {

gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, kFactoryName, GST_RANK_NONE, ZYR_TYPE_PAINTABLE_SINK);
}

Status register_once() {
    if (!gst_is_initialized()) return Error("GStreamer is not initialized");
    // GStreamer rejects a NULL in any of these strings and an unknown licence.
    if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, kPluginName, "GTK 4 paintable video sink",
                                    plugin_init, ZYR_VERSION, "Proprietary", "zyr_player", "zyr_player",
                                    "https://www.velmora.com/"))
        return Error(std::string("Cannot register the static plugin '") + kPluginName + "'");
    return {};
}

}  // namespace

Status register_static() {
    static std::once_flag once;
    static std::optional<Status> result;
    std::call_once(once, [] { result = register_once(); });
    return *result;
}

}  // namespace platform::paintable_sink
