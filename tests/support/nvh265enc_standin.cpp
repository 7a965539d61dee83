/*
 * Implements a bin registered as "nvh265enc" that wraps an x265enc, ghosting its sink and source
 * pads, and forwards "qp-const" to x265's "qp". A pad probe on x265's sink sees every buffer and
 * downstream event and applies three process-wide controls set by the exported functions. Pacing
 * sleeps after each picture. A stall drops buffers and serialized events. A hold blocks the
 * streaming thread on a condition variable until it is lifted. The picture count belongs to each
 * element; the pace, stall and hold settings are shared by every instance.
 */
#include "tests/support/nvh265enc_standin.h"

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zyr_test {

namespace {

// Microseconds to sleep after each picture; zero or less means no pacing.
std::atomic<std::int64_t> pace_us{0};
// -1 means no stall; otherwise every buffer arriving once this many pictures have been taken is
// dropped.
std::atomic<int> stall_after{-1};

struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    // Both `after` and `held` are read and written only under `mutex`.
    int after = -1;
    int held = 0;
};
// Never destroyed: a held thread still waits on it when the process exits, and
// destroying a condition variable waits for its waiters.
Hold& hold = *new Hold;

// On the streaming thread: waits while the hold takes a stand-in at `pictures`.
void wait_while_held(int pictures) {
    std::unique_lock lock(hold.mutex);
    // Re-evaluated under the lock on each wake. With after 5, a thread that has taken 5 pictures
    // blocks; setting -1, or raising after above 5, releases it.
    auto holds = [&] { return hold.after >= 0 && pictures >= hold.after; };
    if (!holds()) return;
    ++hold.held;
    g_printerr("nvh265enc stand-in: holding a streaming thread\n");
    hold.changed.wait(lock, [&] { return !holds(); });
    --hold.held;
}

struct StandinEnc {
    GstBin parent;
    GstElement* x265;  // owned by the bin
    gint qp_const;
    int pictures;  // taken so far; touched by the streaming thread only
};

struct StandinEncClass {
    GstBinClass parent_class;
};

// PROP_0 takes id 0, which GObject does not accept for a property.
enum { PROP_0, PROP_QP_CONST };
constexpr gint kDefaultQp = -1;

GType standin_enc_get_type();
#define STANDIN_ENC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), standin_enc_get_type(), StandinEnc))

G_DEFINE_TYPE_WITH_CODE(StandinEnc, standin_enc, GST_TYPE_BIN, G_IMPLEMENT_INTERFACE(GST_TYPE_PRESET, nullptr))

GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw, format=(string){ I420, Y444, I420_10LE }"));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-h265, stream-format=(string)byte-stream, alignment=(string)au"));

void standin_enc_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = STANDIN_ENC(object);
    switch (id) {
        case PROP_QP_CONST:
            self->qp_const = g_value_get_int(value);
            // Each set also writes x265's "qp", so the bin's value and the inner encoder's stay in
            // step.
            g_object_set(self->x265, "qp", self->qp_const, nullptr);
            break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void standin_enc_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = STANDIN_ENC(object);
    switch (id) {
        case PROP_QP_CONST: g_value_set_int(value, self->qp_const); break;
        default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void standin_enc_class_init(StandinEncClass* klass) {
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = standin_enc_set_property;
    object_class->get_property = standin_enc_get_property;
    g_object_class_install_property(
        object_class, PROP_QP_CONST,
        g_param_spec_int("qp-const", "Constant QP", "Constant quantiser (-1: encoder default)", -1, 51, kDefaultQp,
                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    auto* element_class = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(element_class, "NVENC H.265 Video Encoder (test stand-in)",
                                          "Codec/Encoder/Video/Hardware", "Encodes H.265 with x265 for tests",
                                          "ZYR Player tests");
}

void standin_enc_init(StandinEnc* self) {
    self->qp_const = kDefaultQp;
    self->pictures = 0;
    // The bin owns x265 through gst_bin_add. If x265enc cannot be made, init returns early, so the
    // element gets no pads.
    self->x265 = gst_element_factory_make("x265enc", nullptr);
    if (!self->x265) {
        g_critical("nvh265enc stand-in: x265enc is missing");
        return;
    }
    gst_util_set_object_arg(G_OBJECT(self->x265), "speed-preset", "ultrafast");
    gst_bin_add(GST_BIN(self), self->x265);
    GstPad* x265_sink = gst_element_get_static_pad(self->x265, "sink");
    // Runs on the streaming thread for each buffer and downstream event that reaches x265; that
    // thread is the only writer of `pictures`.
    gst_pad_add_probe(
        x265_sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            auto* self = static_cast<StandinEnc*>(data);
            const int after = stall_after.load();
            // The stall is checked before the picture is counted. With after 3, pictures 0, 1 and
            // 2 pass, the count reaches 3, and every later buffer is dropped.
            const bool stalled = after >= 0 && self->pictures >= after;
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
                if (stalled) return GST_PAD_PROBE_DROP;
                // The hold is checked before counting. With after 2, the thread bringing the third
                // buffer blocks with pictures at 2, and that buffer passes only once released.
                wait_while_held(self->pictures);
                ++self->pictures;
                // The sleep happens on the streaming thread before x265 gets the buffer, so the
                // whole pipeline is slowed.
                if (const std::int64_t us = pace_us.load(); us > 0) g_usleep(gulong(us));
                return GST_PAD_PROBE_OK;
            }
            // A hung encoder passes nothing in stream order, the end of stream included.
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            // Events that are not serialized still pass during a stall.
            return stalled && GST_EVENT_IS_SERIALIZED(event) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
        },
        self, nullptr);
    gst_object_unref(x265_sink);

    auto ghost = [self](const char* name, GstStaticPadTemplate* templ) {
        GstPad* target = gst_element_get_static_pad(self->x265, name);
        GstPadTemplate* pad_template = gst_static_pad_template_get(templ);
        // The ghost pads use the static templates, so the bin advertises the formats declared
        // above rather than x265's own.
        GstPad* pad = gst_ghost_pad_new_from_template(name, target, pad_template);
        gst_object_unref(pad_template);
        gst_object_unref(target);
        gst_element_add_pad(GST_ELEMENT(self), pad);
    };
    ghost("sink", &sink_template);
    ghost("src", &src_template);
}

}  // namespace

void register_nvh265enc_standin(GstPlugin* plugin) {
    // Above x265enc's rank, as a real hardware encoder would be.
    gst_element_register(plugin, "nvh265enc", GST_RANK_PRIMARY + 1, standin_enc_get_type());
}

void pace_nvh265enc_standin(std::chrono::microseconds per_frame) { pace_us = per_frame.count(); }

void stall_nvh265enc_standin(int after_pictures) { stall_after = after_pictures; }

// notify_all wakes every held thread to re-check itself against the new threshold.
void hold_nvh265enc_standin(int after_pictures) {
    std::lock_guard lock(hold.mutex);
    hold.after = after_pictures;
    hold.changed.notify_all();
}

// Read under the hold mutex, so the count matches the threads between the increment and the
// decrement in wait_while_held.
int nvh265enc_standin_held() {
    std::lock_guard lock(hold.mutex);
    return hold.held;
}

}  // namespace zyr_test
