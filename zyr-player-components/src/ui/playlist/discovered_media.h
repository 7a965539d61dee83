// What an entry keeps of a discovery once it is applied. A discovery result
// holds every stream's caps (with codec headers), tags and table of contents;
// kept for each of thousands of entries for the life of the playlist, that
// outweighs everything else a playlist holds. The clip editor's start check
// is the only reader, and it needs only the streams' numbers, identifiers,
// picture sizes and the recorder's "KEY=value" comments.
#pragma once

#include <gst/pbutils/pbutils.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zyr_player_components::ui::playlist {

struct DiscoveredStream {
    std::int32_t number = 0;        // the discoverer's stream number
    std::optional<std::string> id;  // the stream id, when it has one
    // Its tags' extended comments as written ("KEY=value", "KEY[lang]=value"
    // or a bare text), in tag order.
    std::vector<std::string> comments;

    friend bool operator==(const DiscoveredStream&, const DiscoveredStream&) = default;
};

struct DiscoveredVideoStream {
    DiscoveredStream stream;
    unsigned width = 0;  // in pixels
    unsigned height = 0;

    friend bool operator==(const DiscoveredVideoStream&, const DiscoveredVideoStream&) = default;
};

struct DiscoveredMedia {
    // The extended comments of the container's tags; none without a container.
    std::vector<std::string> container_comments;
    std::vector<DiscoveredVideoStream> video_streams;  // in discovery order
    std::vector<DiscoveredStream> audio_streams;       // in discovery order

    // Takes what is listed above from a result of any result code (a failed one
    // usually has no streams); keeps no reference to `info`.
    static DiscoveredMedia from_info(GstDiscovererInfo* info);

    friend bool operator==(const DiscoveredMedia&, const DiscoveredMedia&) = default;
};

}  // namespace zyr_player_components::ui::playlist
