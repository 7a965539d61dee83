// A library that program tests preload (LD_PRELOAD) to hang one file's video
// decoding for good, as a hung hardware decoder or a GStreamer deadlock does:
// with ZYR_HOLD_DECODING_OF=TEXT set, the streaming thread of a video decoder
// that decodes a URI containing TEXT never comes back from handing on its
// tenth picture, or its first with ZYR_HOLD_DECODING_AT=1 (a decoder that hangs
// before the file shows anything). The thread keeps the decoder's stream lock,
// so the pipeline never stops. Says "held-decoder: holding" on the standard
// error stream when it holds.
#include <dlfcn.h>
#include <gst/gst.h>
#include <gst/video/gstvideodecoder.h>
#include <stdlib.h>

#include <cstring>

namespace {

// The picture whose handing on never returns: ZYR_HOLD_DECODING_AT, or the tenth.
guint64 held_picture() {
    const char* at = getenv("ZYR_HOLD_DECODING_AT");
    const guint64 picture = at ? g_ascii_strtoull(at, nullptr, 10) : 0;
    return picture > 0 ? picture : 10;
}

using FinishFrame = GstFlowReturn (*)(GstVideoDecoder*, GstVideoCodecFrame*);

// Whether the innermost bin above `element` with a "uri" decodes a URI holding
// `text`: the playbin further up may hold the next file's already.
bool decodes_uri_with(GstElement* element, const char* text) {
    GstObject* object = gst_object_get_parent(GST_OBJECT(element));
    while (object) {
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), "uri");
        if (spec && spec->value_type == G_TYPE_STRING) {
            gchar* uri = nullptr;
            g_object_get(object, "uri", &uri, nullptr);
            const bool found = uri && strstr(uri, text);
            g_free(uri);
            gst_object_unref(object);
            return found;
        }
        GstObject* parent = gst_object_get_parent(object);
        gst_object_unref(object);
        object = parent;
    }
    return false;
}

void hold_for_good() {
    g_printerr("held-decoder: holding\n");
    // Nothing ever signals this condition: the thread stays until the process ends.
    static GMutex mutex;
    static GCond never;
    g_mutex_lock(&mutex);
    for (;;) g_cond_wait(&never, &mutex);
}

}  // namespace

extern "C" GstFlowReturn gst_video_decoder_finish_frame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
    static const auto real = reinterpret_cast<FinishFrame>(dlsym(RTLD_NEXT, "gst_video_decoder_finish_frame"));
    static const GQuark pictures = g_quark_from_static_string("held-decoder-pictures");
    if (const char* text = getenv("ZYR_HOLD_DECODING_OF"); text && *text) {
        // Only its streaming thread counts the decoder's pictures.
        const auto count = GPOINTER_TO_SIZE(g_object_get_qdata(G_OBJECT(decoder), pictures)) + 1;
        g_object_set_qdata(G_OBJECT(decoder), pictures, GSIZE_TO_POINTER(count));
        static const guint64 held = held_picture();
        if (count == held && decodes_uri_with(GST_ELEMENT(decoder), text)) hold_for_good();
    }
    return real(decoder, frame);
}
