/*
 * Decodes the first picture of a file by prerolling a playbin in PAUSED. Its video sink is a bin
 * that converts to packed RGB and ends in an appsink; audio goes to a fakesink. The preroll
 * sample's bytes are copied into a Frame. If no sample arrives, the Frame stays 0 x 0 and empty.
 */
#include "tests/support/first_frame.h"

#include <gst/gst.h>

#include "tests/support/zyr_recording.h"

namespace zyr_test {

Frame first_frame(const std::filesystem::path& path) {
    Frame frame;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* video_sink =
        gst_parse_bin_from_description("videoconvert ! video/x-raw,format=RGB ! appsink name=sink", TRUE, nullptr);
    g_object_set(playbin, "uri", file_uri(path).c_str(), "video-sink", video_sink, "audio-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // Waits up to 20 s for preroll. The result is not checked, so a failure shows only as a null
    // sample below.
    gst_element_get_state(playbin, nullptr, nullptr, 20 * GST_SECOND);
    GstElement* appsink = gst_bin_get_by_name(GST_BIN(video_sink), "sink");
    GstSample* sample = nullptr;
    g_signal_emit_by_name(appsink, "pull-preroll", &sample);
    if (sample) {
        GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        // The stride below comes from the width, not from the buffer; e.g. width 322 gives 966
        // bytes, which rounds up to 968.
        gst_structure_get_int(s, "width", &frame.width);
        gst_structure_get_int(s, "height", &frame.height);
        // RGB rows are padded to four bytes.
        frame.stride = (frame.width * 3 + 3) & ~3;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        frame.rgb.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    gst_object_unref(appsink);
    // Setting NULL before the unref stops the streaming threads, so the pipeline can be freed.
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return frame;
}

}  // namespace zyr_test
