// Where a source's data really ends, against the stretch a render takes from it.
//
// A clip takes the length its container states, and GES fills what the file
// does not hold with a held picture and silence: a copy that was cut short, or
// a file cut after it was opened, would still render to the end of the
// stretch, partly empty. The streams of a file are read through once (the
// extraction's pass, which reads them anyway), and the latest end of any
// buffer of any stream is where the file's data ends; streams that end apart
// are no fault, so only the one that ends last counts.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "src/application/editor/service/types.h"

namespace zyr_player::application::editor::service {

// How far a stretch may run past the data of its file and still render: the
// last frame's length and a container's rounding of its stated length.
inline constexpr GstClockTime kDataEndSlack = GST_SECOND / 2;

// The latest end, in stream time, of the buffers that pass the watched pads.
// Probes on the pads of one file's streams share it; they run on streaming
// threads while its owner reads it after the pipeline stopped.
class DataEnd {
public:
    // Adds a probe to `pad` (an elementary stream's pad) for as long as it lives.
    void watch(GstPad* pad);
    // GST_CLOCK_TIME_NONE while no buffer with a time has passed.
    GstClockTime end() const;

    struct Latest {
        // The end plus one; 0 while none is known.
        std::atomic<std::uint64_t> end_plus_one{0};
    };

private:
    std::shared_ptr<Latest> latest_ = std::make_shared<Latest>();
};

// The point, in the file's stream time, where the render's stretch leaves the
// `index`-th of `files`: the end point for the last file, the file's stated
// length for the others, or GST_CLOCK_TIME_NONE where it has none (the clip
// then takes its asset's own length).
GstClockTime stretch_end(const std::vector<EditorFile>& files, std::size_t index, GstClockTime end);

// An error naming the first file whose data ends more than kDataEndSlack
// before the stretch taken from it, and where its data ends. A file whose end
// is not known (it could not be read through) passes: reading it fails on its own.
platform::Status check_data_ends(const std::vector<EditorFile>& files, GstClockTime end);

// "0:01:02.50"
std::string clock_text(GstClockTime time);

}  // namespace zyr_player::application::editor::service
