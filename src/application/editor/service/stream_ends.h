// How far each stream of a render reached, against the stretch it should fill.
//
// A source that loses data under the render (cut short, replaced) ends its
// stream early: GES still reaches end of stream, and the muxer writes a file
// of the whole length whose audio, or video, stops partway. The muxer's input
// is where every stream is seen last, so its buffers are measured there.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <vector>

#include "platform/error/error.h"
#include "platform/gobj/signal.h"

namespace zyr_player::application::editor::service {

class StreamEnds {
public:
    // How far short of the stretch a stream may end: Matroska keeps times in
    // milliseconds, and the last video frame (30 a second) or audio packet may
    // end up to a frame before it.
    static constexpr GstClockTime kTolerance = 50 * GST_MSECOND;

    // Watches every stream that a Matroska muxer of `pipeline` takes, those it
    // is given later included.
    explicit StreamEnds(GstBin* pipeline);
    StreamEnds(const StreamEnds&) = delete;
    StreamEnds& operator=(const StreamEnds&) = delete;

    // An error naming the first stream that ended before `length` (less the
    // tolerance), or that the muxer never got; call once the pipeline stopped.
    platform::Status check(GstClockTime length) const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::vector<platform::gobj::SignalConnection> pad_added_;
};

}  // namespace zyr_player::application::editor::service
