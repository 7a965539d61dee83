#include "platform/paintable_sink/paintable_sink.h"

#include <gst/video/gstvideosink.h>
#include <gst/video/video.h>

#include <mutex>
#include <optional>
#include <string>

#include "platform/paintable_sink/video_paintable.h"
#include "zyr_version.h"

GST_DEBUG_CATEGORY_STATIC(paintable_sink_debug);
#define GST_CAT_DEFAULT paintable_sink_debug

namespace ps = platform::paintable_sink;

namespace {

struct FormatPair {
    GstVideoFormat video;
    GdkMemoryFormat memory;
};

// The packed RGB layouts a GdkMemoryTexture of GTK 4.8 takes as they are,
// the cheapest first (BGRA is what the cairo renderer draws natively). The
// play library converts anything else before it reaches the sink.
constexpr FormatPair kFormats[] = {
    {GST_VIDEO_FORMAT_BGRA, GDK_MEMORY_B8G8R8A8},
    {GST_VIDEO_FORMAT_ARGB, GDK_MEMORY_A8R8G8B8},
    {GST_VIDEO_FORMAT_RGBA, GDK_MEMORY_R8G8B8A8},
    {GST_VIDEO_FORMAT_ABGR, GDK_MEMORY_A8B8G8R8},
    {GST_VIDEO_FORMAT_RGB, GDK_MEMORY_R8G8B8},
    {GST_VIDEO_FORMAT_BGR, GDK_MEMORY_B8G8R8},
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
    {GST_VIDEO_FORMAT_RGBA64_LE, GDK_MEMORY_R16G16B16A16},
#else
    {GST_VIDEO_FORMAT_RGBA64_BE, GDK_MEMORY_R16G16B16A16},
#endif
};

std::optional<GdkMemoryFormat> memory_format(GstVideoFormat format) {
    for (const auto& pair : kFormats)
        if (pair.video == format) return pair.memory;
    return std::nullopt;
}

GstCaps* sink_caps() {
    GValue list = G_VALUE_INIT;
    gst_value_list_init(&list, G_N_ELEMENTS(kFormats));
    for (const auto& pair : kFormats) {
        GValue v = G_VALUE_INIT;
        g_value_init(&v, G_TYPE_STRING);
        g_value_set_static_string(&v, gst_video_format_to_string(pair.video));
        gst_value_list_append_and_take_value(&list, &v);
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height",
                                        GST_TYPE_INT_RANGE, 1, G_MAXINT, "framerate", GST_TYPE_FRACTION_RANGE, 0, 1,
                                        G_MAXINT, 1, nullptr);
    gst_caps_set_value(caps, "format", &list);
    g_value_unset(&list);
    return caps;
}

// The size a frame of `info` is shown at: the pixel aspect ratio stretches one
// side, keeping the other as it is where the ratio allows (as GStreamer's
// video sinks do).
void display_size(const GstVideoInfo& info, int* width, int* height) {
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    int par_n = GST_VIDEO_INFO_PAR_N(&info), par_d = GST_VIDEO_INFO_PAR_D(&info);
    if (par_n <= 0 || par_d <= 0) par_n = par_d = 1;
    guint num = 0, den = 0;
    if (!gst_video_calculate_display_ratio(&num, &den, w, h, par_n, par_d, 1, 1)) {
        *width = w;
        *height = h;
    } else if (h % den == 0) {
        *width = int(guint64(h) * num / den);
        *height = h;
    } else if (w % num == 0) {
        *width = w;
        *height = int(guint64(w) * den / num);
    } else {
        *width = int(guint64(h) * num / den);
        *height = h;
    }
}

}  // namespace

G_BEGIN_DECLS
#define ZYR_TYPE_PAINTABLE_SINK (zyr_paintable_sink_get_type())
G_DECLARE_FINAL_TYPE(ZyrPaintableSink, zyr_paintable_sink, ZYR, PAINTABLE_SINK, GstVideoSink)
G_END_DECLS

struct _ZyrPaintableSink {
    GstVideoSink parent_instance;
    ZyrVideoPaintable* paintable;
    // Streaming thread only (caps and buffers arrive under the stream lock).
    GstVideoInfo info;
    GdkMemoryFormat format;
};

enum { PROP_0, PROP_PAINTABLE };

G_DEFINE_FINAL_TYPE(ZyrPaintableSink, zyr_paintable_sink, GST_TYPE_VIDEO_SINK)

static gboolean sink_set_info(GstVideoSink* video_sink, GstCaps* caps, const GstVideoInfo* info) {
    auto* self = ZYR_PAINTABLE_SINK(video_sink);
    const auto format = memory_format(GST_VIDEO_INFO_FORMAT(info));
    if (!format) return FALSE;
    self->info = *info;
    self->format = *format;
    int width = 0, height = 0;
    display_size(*info, &width, &height);
    // Published before returning: the play library reports the new video
    // dimensions from these caps, and whoever reads the paintable's size then
    // must find it already.
    ps::video_paintable_set_display_size(self->paintable, width, height);
    return TRUE;
}

static GstFlowReturn sink_show_frame(GstVideoSink* video_sink, GstBuffer* buffer) {
    auto* self = ZYR_PAINTABLE_SINK(video_sink);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &self->info, buffer, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Cannot map a video frame"), (nullptr));
        return GST_FLOW_ERROR;
    }
    ps::video_paintable_push_frame(self->paintable, std::make_unique<ps::MappedFrame>(frame, self->format));
    return GST_FLOW_OK;
}

static gboolean sink_propose_allocation(GstBaseSink* base_sink, GstQuery* query) {
    GstCaps* caps = nullptr;
    gboolean need_pool = FALSE;
    gst_query_parse_allocation(query, &caps, &need_pool);
    GstVideoInfo info;
    if (caps && gst_video_info_from_caps(&info, caps)) {
        // One frame on screen, one in the mailbox and one being handed over:
        // an upstream pool must not run dry while they are held.
        gst_query_add_allocation_pool(query, nullptr, GST_VIDEO_INFO_SIZE(&info), 3, 0);
    }
    // Frames with padded rows are shown as they are: the texture takes the stride.
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    return TRUE;
}

static gboolean sink_stop(GstBaseSink* base_sink) {
    ps::video_paintable_drop_pending(ZYR_PAINTABLE_SINK(base_sink)->paintable);
    return TRUE;
}

static void zyr_paintable_sink_init(ZyrPaintableSink* self) {
    self->paintable = ps::video_paintable_new();
    gst_video_info_init(&self->info);
    self->format = GDK_MEMORY_B8G8R8A8;
}

static void zyr_paintable_sink_finalize(GObject* object) {
    auto* self = ZYR_PAINTABLE_SINK(object);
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
    if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, kPluginName,
                                    "GTK 4 paintable video sink", plugin_init, ZYR_VERSION, "Proprietary",
                                    "zyr_player", "zyr_player", "https://www.velmora.com/"))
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
