/*
 * Learns where a file's data really ends and compares that with the stretch the render takes from
 * each file. A probe on each parsed stream pad keeps that pad's own segment. It raises one shared
 * atomic maximum with the end of every timed buffer, converted into stream time. DataEnd::end
 * reads the value back. check_data_ends then asks stretch_end, or the asset's length as a
 * fallback, how far each file is taken. It fails on the first file whose stretch runs past its
 * data by more than the slack.
 */
#include "src/application/editor/service/data_end.h"

#include <ges/ges.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gobj/ref.h"
#include "src/application/editor/service/source_files.h"

namespace zyr_player::application::editor::service {

namespace {

// One pad's view: its segment turns buffer times into the stream time that a
// clip's in-point and length are counted in.
struct PadWatch {
    // Shared with the owning DataEnd and with the probes on the file's other pads, so the maximum
    // outlives whichever of them goes first.
    std::shared_ptr<DataEnd::Latest> latest;
    GstSegment segment;
    // Stays false until a TIME segment arrives. Until then, and under a segment in another format,
    // buffers count in their raw buffer time.
    bool has_segment = false;
};

void raise_to(DataEnd::Latest& latest, GstClockTime end) {
    // The loop only ever raises the value. A failed exchange reloads `seen`, and the loop stops
    // once any thread has stored something at least as large.
    const std::uint64_t candidate = end + 1;
    std::uint64_t seen = latest.end_plus_one.load();
    while (seen < candidate && !latest.end_plus_one.compare_exchange_weak(seen, candidate)) {}
}

GstPadProbeReturn on_data(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto& watch = *static_cast<PadWatch*>(data);
    // The probe gets both events and buffers. Among events only segments matter, and every event
    // passes on unchanged.
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment* segment = nullptr;
            gst_event_parse_segment(event, &segment);
            gst_segment_copy_into(segment, &watch.segment);
            watch.has_segment = segment->format == GST_FORMAT_TIME;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer) return GST_PAD_PROBE_OK;
    // A buffer's end is its PTS (or its DTS when it has no PTS) plus its duration when it has one.
    // A buffer with neither time is skipped.
    GstClockTime at = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
    if (!GST_CLOCK_TIME_IS_VALID(at)) return GST_PAD_PROBE_OK;
    if (GST_BUFFER_DURATION_IS_VALID(buffer)) at += GST_BUFFER_DURATION(buffer);
    if (watch.has_segment) {
        guint64 stream_time = 0;
        // Only a result of 1 gives a positive stream time. A negative one (-1) or a failed
        // conversion (0) leaves the buffer uncounted.
        if (gst_segment_to_stream_time_full(&watch.segment, GST_FORMAT_TIME, at, &stream_time) != 1)
            return GST_PAD_PROBE_OK;
        at = stream_time;
    }
    raise_to(*watch.latest, at);
    return GST_PAD_PROBE_OK;
}

// The length GES gives a clip of the file that has none of its own: its asset's.
GstClockTime asset_length(const EditorFile& file) {
    GstClockTime longest = GST_CLOCK_TIME_NONE;
    auto consider = [&](const auto& streams) {
        for (const auto& stream : streams) {
            if (!stream.stream_asset || !stream.stream_asset->asset) continue;
            const GstClockTime length = ges_uri_clip_asset_get_duration(stream.stream_asset->asset.get());
            // Keeps the longest valid duration. Streams without a loaded asset are skipped, and if
            // none is valid the result stays GST_CLOCK_TIME_NONE.
            if (GST_CLOCK_TIME_IS_VALID(length) && (!GST_CLOCK_TIME_IS_VALID(longest) || length > longest))
                longest = length;
        }
    };
    consider(file.video_streams);
    consider(file.audio_streams);
    return longest;
}

}  // namespace

void DataEnd::watch(GstPad* pad) {
    // The probe owns its PadWatch, and the destroy notify deletes it when the probe goes. The
    // Latest it points to lives on through the shared_ptr.
    auto* watch = new PadWatch{latest_, {}, false};
    gst_segment_init(&watch->segment, GST_FORMAT_UNDEFINED);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), on_data,
                      watch, [](gpointer data) { delete static_cast<PadWatch*>(data); });
}

GstClockTime DataEnd::end() const {
    const std::uint64_t end = latest_->end_plus_one.load();
    return end == 0 ? GST_CLOCK_TIME_NONE : end - 1;
}

GstClockTime stretch_end(const std::vector<EditorFile>& files, std::size_t index, GstClockTime end) {
    // The last file's stretch is cut at the render's end point, which is already in that file's
    // stream time.
    if (index + 1 == files.size()) return end;
    const auto& duration = files[index].duration;
    // A missing, non-finite, negative, or 1e9-second-or-longer duration gives no answer, and the
    // caller falls back to the asset's length. For example, 12.3456 s becomes 12345600000 ns.
    if (!duration || !std::isfinite(*duration) || *duration < 0 || *duration >= 1e9) return GST_CLOCK_TIME_NONE;
    return static_cast<GstClockTime>(std::llround(*duration * GST_SECOND));
}

platform::Status check_data_ends(const std::vector<EditorFile>& files, GstClockTime end) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const EditorFile& file = files[i];
        if (!GST_CLOCK_TIME_IS_VALID(file.data_end)) continue;
        GstClockTime taken = stretch_end(files, i, end);
        if (!GST_CLOCK_TIME_IS_VALID(taken)) taken = asset_length(file);
        // A stretch of unknown length passes. Otherwise the stretch may exceed the data by up to
        // kDataEndSlack: data ending at 10.0 s passes a stretch to 10.4 s and fails one to 10.6 s.
        if (!GST_CLOCK_TIME_IS_VALID(taken) || taken <= file.data_end + kDataEndSlack) continue;
        return platform::Error("'" + display_path(file.uri) + "' holds data up to " + clock_text(file.data_end) +
                               ", and the stretch takes it up to " + clock_text(taken))
            .context("Cannot render: a file ends before the stretch taken from it");
    }
    return {};
}

std::string clock_text(GstClockTime time) {
    if (!GST_CLOCK_TIME_IS_VALID(time)) return "?";
    // Rounds to the nearest hundredth by adding 5 ms before dividing. For example, 62497000000 ns
    // plus 5000000 gives 6250 hundredths, printed as 0:01:02.50.
    const GstClockTime hundredths = (time + GST_SECOND / 200) / (GST_SECOND / 100);
    char text[48];
    // Hours are not wrapped, so a long time just prints more hour digits.
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%02llu", (unsigned long long)(hundredths / 360000),
                  (unsigned long long)(hundredths / 6000 % 60), (unsigned long long)(hundredths / 100 % 60),
                  (unsigned long long)(hundredths % 100));
    return text;
}

}  // namespace zyr_player::application::editor::service
