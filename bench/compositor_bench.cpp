// Throughput of zyrcompositor against the bare stock compositor: four 1080p
// streams placed in a 2x2 grid, the same placement for both, rounds alternating
// so that both meet the same machine load. Prints frames per second of each and
// their ratio (zyrcompositor / compositor).
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zyr-compositor/src/plugin.h"

namespace {

constexpr int kStreams = 4;
const char* const kGeometry[kStreams] = {"1920x1080+0+0", "1920x1080+1920+0", "1920x1080+0+1080",
                                         "1920x1080+1920+1080"};
const char* const kPattern[kStreams] = {"smpte", "ball", "snow", "red"};

// zyrcompositor takes its placement from the streams' tags, as it does under the play library;
// the stock compositor gets the same placement as pad properties.
std::string description(bool zyr, int frames) {
    std::string d = zyr ? "zyrcompositor name=mix" : "compositor name=mix background=black";
    if (!zyr) {
        d += " sink_1::xpos=1920 sink_2::ypos=1080 sink_3::xpos=1920 sink_3::ypos=1080";
    }
    d += " ! fakesink name=out sync=false";
    for (int i = 0; i < kStreams; ++i) {
        d += std::string(" videotestsrc num-buffers=1 pattern=") + kPattern[i] +
             " ! video/x-raw,format=I420,width=1920,height=1080,framerate=30/1 ! imagefreeze name=src" +
             std::to_string(i) + " num-buffers=" + std::to_string(frames) + " ! mix.";
    }
    return d;
}

// Sends the stream's tags just before its first frame.
GstPadProbeReturn tag_stream(GstPad* pad, GstPadProbeInfo*, gpointer geometry) {
    GstTagList* tags = gst_tag_list_new(GST_TAG_EXTENDED_COMMENT, "SOURCE_ID=1", nullptr);
    gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_EXTENDED_COMMENT,
                     (std::string("GEOMETRY=") + static_cast<const char*>(geometry)).c_str(), nullptr);
    gst_tag_list_set_scope(tags, GST_TAG_SCOPE_STREAM);
    gst_pad_push_event(pad, gst_event_new_tag(tags));
    return GST_PAD_PROBE_REMOVE;
}

struct Run {
    double seconds = 0;
    int width = 0;
    int height = 0;
};

Run run_once(bool zyr, int frames) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description(zyr, frames).c_str(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "Cannot build pipeline: %s\n", error->message);
        std::exit(1);
    }
    for (int i = 0; i < kStreams; ++i) {
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), ("src" + std::to_string(i)).c_str());
        GstPad* pad = gst_element_get_static_pad(src, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, tag_stream, const_cast<char*>(kGeometry[i]), nullptr);
        gst_object_unref(pad);
        gst_object_unref(src);
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    const auto start = std::chrono::steady_clock::now();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, 300 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const auto end = std::chrono::steady_clock::now();
    if (!m || GST_MESSAGE_TYPE(m) != GST_MESSAGE_EOS) {
        std::fprintf(stderr, "The %s pipeline did not finish\n", zyr ? "zyrcompositor" : "compositor");
        std::exit(1);
    }
    gst_message_unref(m);

    Run run{std::chrono::duration<double>(end - start).count(), 0, 0};
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    GstPad* sink = gst_element_get_static_pad(out, "sink");
    if (GstCaps* caps = gst_pad_get_current_caps(sink)) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &run.width);
        gst_structure_get_int(s, "height", &run.height);
        gst_caps_unref(caps);
    }
    gst_object_unref(sink);
    gst_object_unref(out);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (auto status = zyr_compositor::plugin_register_static(); !status) {
        std::fprintf(stderr, "%s\n", status.error().joined().c_str());
        return 1;
    }

    run_once(false, 10);  // warm-up: plugin loading and first allocations
    run_once(true, 10);
    std::vector<double> reference, zyr;
    for (int r = 0; r < rounds; ++r) {
        // Each goes first every other round, so neither always meets the warmer caches.
        const bool order[2] = {r % 2 == 1, r % 2 == 0};
        for (bool use_zyr : order) {
            Run run = run_once(use_zyr, frames);
            // A wrong placement would make a smaller, cheaper canvas and flatter the ratio.
            if (run.width != 3840 || run.height != 2160) {
                std::fprintf(stderr, "%s produced %dx%d instead of 3840x2160\n",
                             use_zyr ? "zyrcompositor" : "compositor", run.width, run.height);
                return 1;
            }
            (use_zyr ? zyr : reference).push_back(frames / run.seconds);
        }
    }
    const double ref_fps = median(reference);
    const double zyr_fps = median(zyr);
    std::printf("streams: %d x 1920x1080 I420 -> 3840x2160, %d frames, %d rounds (median)\n", kStreams, frames, rounds);
    std::printf("compositor:    %.1f frames/s\n", ref_fps);
    std::printf("zyrcompositor: %.1f frames/s\n", zyr_fps);
    std::printf("ratio: %.3f (zyrcompositor / compositor, goal >= 0.95)\n", zyr_fps / ref_fps);
    return 0;
}
