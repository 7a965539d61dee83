// A GStreamer plug-in for the program tests: "stoplessaudiosink", an audio sink
// that plays like any other but never finishes its change from PAUSED to READY,
// so a pipeline holding it never stops. With a rank above every real audio sink
// autoaudiosink picks it, which gives the real program a player that never
// answers a stop. Loaded only where a test puts its folder on GST_PLUGIN_PATH.
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

namespace {

struct StoplessAudioSink {
    GstBaseSink parent;
};

struct StoplessAudioSinkClass {
    GstBaseSinkClass parent_class;
};

GType stopless_audio_sink_get_type();

G_DEFINE_TYPE(StoplessAudioSink, stopless_audio_sink, GST_TYPE_BASE_SINK)

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

GstFlowReturn render(GstBaseSink*, GstBuffer*) { return GST_FLOW_OK; }

GstStateChangeReturn change_state(GstElement* element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        g_printerr("stoplessaudiosink: refusing to stop\n");
        // Until the process ends: nothing ever signals this condition.
        static GMutex mutex;
        static GCond never;
        g_mutex_lock(&mutex);
        for (;;) g_cond_wait(&never, &mutex);
    }
    return GST_ELEMENT_CLASS(stopless_audio_sink_parent_class)->change_state(element, transition);
}

void stopless_audio_sink_class_init(StoplessAudioSinkClass* klass) {
    auto* element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element_class, "Audio sink that never stops", "Sink/Audio",
                                          "Plays like a fake sink but never leaves PAUSED for READY",
                                          "ZYR Player tests");
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    element_class->change_state = change_state;
    GST_BASE_SINK_CLASS(klass)->render = render;
}

void stopless_audio_sink_init(StoplessAudioSink* self) { gst_base_sink_set_sync(GST_BASE_SINK(self), TRUE); }

gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "stoplessaudiosink", GST_RANK_PRIMARY + 100, stopless_audio_sink_get_type());
}

}  // namespace

#define PACKAGE "zyr_player_tests"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zyrstandins, "Stand-in elements of the program tests",
                  plugin_init, "1.0", "LGPL", "zyr_player_tests", "https://example.invalid")
