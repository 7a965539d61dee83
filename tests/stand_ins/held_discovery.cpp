// A library that program tests preload (LD_PRELOAD) to hang the reading of
// one file's metadata for good, as a hung decoder or a GStreamer deadlock
// does: with ZYR_HOLD_DISCOVERY_OF=TEXT set, the streaming thread of a video
// decoder in a media discovery of a URI containing TEXT never comes back from
// handing on its first picture. The thread keeps the decoder's stream lock, so
// the discovery's pipeline never stops, not even when its timeout asks it to.
// Playback of the same file is left alone. Says "held-discovery: holding" on
// the standard error stream when it holds.
#include <dlfcn.h>
#include <gst/gst.h>
#include <gst/video/gstvideodecoder.h>
#include <stdlib.h>

#include <cstring>

namespace {

using FinishFrame = GstFlowReturn (*)(GstVideoDecoder*, GstVideoCodecFrame*);

// The media discovery names its pipeline so.
constexpr const char* discovery_pipeline = "Discoverer";

// Whether `element` decodes, in a media discovery, a URI holding `text`.
bool discovers_uri_with(GstElement* element, const char* text) {
    bool found = false;
    GstObject* object = gst_object_get_parent(GST_OBJECT(element));
    while (object) {
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), "uri");
        if (!found && spec && spec->value_type == G_TYPE_STRING) {
            gchar* uri = nullptr;
            g_object_get(object, "uri", &uri, nullptr);
            found = uri && strstr(uri, text);
            g_free(uri);
        }
        GstObject* parent = gst_object_get_parent(object);
        if (!parent) {
            const bool discovery = GST_IS_PIPELINE(object) && g_str_equal(GST_OBJECT_NAME(object), discovery_pipeline);
            gst_object_unref(object);
            return found && discovery;
        }
        gst_object_unref(object);
        object = parent;
    }
    return false;
}

void hold_for_good() {
    g_printerr("held-discovery: holding\n");
    // Nothing ever signals this condition: the thread stays until the process ends.
    static GMutex mutex;
    static GCond never;
    g_mutex_lock(&mutex);
    for (;;) g_cond_wait(&never, &mutex);
}

}  // namespace

extern "C" GstFlowReturn gst_video_decoder_finish_frame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
    static const auto real = reinterpret_cast<FinishFrame>(dlsym(RTLD_NEXT, "gst_video_decoder_finish_frame"));
    if (const char* text = getenv("ZYR_HOLD_DISCOVERY_OF"); text && *text) {
        if (discovers_uri_with(GST_ELEMENT(decoder), text)) hold_for_good();
    }
    return real(decoder, frame);
}
