/*
 * Tracks, for each sink pad of every Matroska muxer, the latest running time its buffers reached,
 * so check() can name a stream that stopped short of the stretch. The constructor finds the
 * muxers, probes their present sink pads and, through pad-added, those requested later. The probes
 * run on streaming threads: they keep each pad's last TIME segment and turn buffer ends into
 * running time with it, all under State's mutex. check() reads the same map on the render thread
 * once the pipeline stopped. Each probe owns a shared_ptr to State, so State lives as long as any
 * probe does.
 */
#include "src/application/editor/service/stream_ends.h"

#include <charconv>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gobj/ref.h"

namespace zyr_player::application::editor::service {

using platform::gobj::Owned;
using platform::gobj::Ref;

// Written on the streaming threads, read by the render thread.
struct StreamEnds::State {
    // end stays 0 until a buffer arrives after a TIME segment, so a pad that never got data fails
    // check().
    struct Stream {
        GstSegment segment{};
        bool has_segment = false;
        GstClockTime end = 0;  // running time that the stream's buffers reached
    };
    std::mutex mutex;
    std::map<std::string, Stream> streams;  // by the muxer's pad name ("audio_0")
};

namespace {

using State = StreamEnds::State;

void on_buffer(State& state, const std::string& pad, GstBuffer* buffer) {
    // DTS stands in when PTS is missing, and a buffer with neither is skipped.
    const GstClockTime start = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(start)) return;
    GstClockTime end = start;
    // A buffer with PTS 2 s and duration 40 ms ends at 2.04 s; without a duration its end is its
    // start.
    if (GST_BUFFER_DURATION_IS_VALID(buffer)) end += GST_BUFFER_DURATION(buffer);
    std::lock_guard lock(state.mutex);
    auto& stream = state.streams[pad];
    // A buffer seen before any TIME segment cannot be placed in running time and is ignored.
    if (!stream.has_segment) return;
    const GstClockTime running = gst_segment_to_running_time(&stream.segment, GST_FORMAT_TIME, end);
    // Only a later end is kept, so an earlier buffer never pulls the end back; times outside the
    // segment map to an invalid running time and are dropped.
    if (GST_CLOCK_TIME_IS_VALID(running) && running > stream.end) stream.end = running;
}

void on_segment(State& state, const std::string& pad, GstEvent* event) {
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    std::lock_guard lock(state.mutex);
    auto& stream = state.streams[pad];
    // A segment in another format leaves the previously stored TIME segment in use.
    if (segment->format != GST_FORMAT_TIME) return;
    gst_segment_copy_into(segment, &stream.segment);
    stream.has_segment = true;
}

void watch_pad(const std::shared_ptr<State>& state, GstPad* pad) {
    // Only the muxer's inputs are measured; its source pad is skipped.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SINK) return;
    Owned<gchar, g_free> name(gst_pad_get_name(pad));
    {
        std::lock_guard lock(state->mutex);
        // Registering the pad before any data arrives means a pad that never receives buffers is
        // still listed, with end 0; a name already present is left as is.
        state->streams.try_emplace(name.get());
    }
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad* probed, GstPadProbeInfo* info, gpointer data) {
            // data is a heap copy of the shared_ptr, deleted by the destroy notify when the probe
            // goes.
            auto& shared = *static_cast<std::shared_ptr<State>*>(data);
            Owned<gchar, g_free> pad_name(gst_pad_get_name(probed));
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
                on_buffer(*shared, pad_name.get(), GST_PAD_PROBE_INFO_BUFFER(info));
            else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT)
                on_segment(*shared, pad_name.get(), GST_PAD_PROBE_INFO_EVENT(info));
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<State>(state), [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
}

std::string seconds_text(GstClockTime time) {
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, double(time) / GST_SECOND, std::chars_format::fixed, 2);
    // Two decimals: 1.5 seconds prints as "1.50 s"; a conversion failure prints "?".
    return error == std::errc() ? std::string(text, end) + " s" : "?";
}

// "audio_0" -> "audio".
std::string kind_of(const std::string& pad) { return pad.substr(0, pad.find('_')); }

}  // namespace

StreamEnds::StreamEnds(GstBin* pipeline) : state_(std::make_shared<State>()) {
    // Muxers are found by factory name, including those inside nested bins.
    Owned<GstIterator, gst_iterator_free> muxers(gst_bin_iterate_all_by_element_factory_name(pipeline, "matroskamux"));
    std::vector<Ref<GstElement>> found;
    gst_iterator_foreach(
        muxers.get(),
        [](const GValue* item, gpointer data) {
            static_cast<std::vector<Ref<GstElement>>*>(data)->push_back(
                Ref<GstElement>::ref(GST_ELEMENT(g_value_get_object(item))));
        },
        &found);
    for (const auto& muxer : found) {
        pad_added_.push_back(platform::gobj::connect(muxer.get(), "pad-added",
                                                     [weak = std::weak_ptr<State>(state_)](GstElement*, GstPad* pad) {
                                                         if (auto state = weak.lock()) watch_pad(state, pad);
                                                     }));
        Owned<GstIterator, gst_iterator_free> pads(gst_element_iterate_sink_pads(muxer.get()));
        gst_iterator_foreach(
            pads.get(),
            [](const GValue* item, gpointer data) {
                watch_pad(*static_cast<std::shared_ptr<State>*>(data), GST_PAD(g_value_get_object(item)));
            },
            &state_);
    }
}

platform::Status StreamEnds::check(GstClockTime length) const {
    std::lock_guard lock(state_->mutex);
    for (const auto& [pad, stream] : state_->streams) {
        // With a length of 10 s, an end of 9.96 s passes (9.96 + 0.05 ≥ 10) but 9.9 s fails.
        if (stream.end + kTolerance >= length) continue;
        return platform::Error("its " + kind_of(pad) + " ends at " + seconds_text(stream.end) + " of " +
                               seconds_text(length) + ", as if a file being rendered was cut short or changed")
            .context("The rendered clip is shorter than the stretch");
    }
    return {};
}

}  // namespace zyr_player::application::editor::service
