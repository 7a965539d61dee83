// The placement of each stream of a ZYR recording, read from the streams' tags.
//
// A ZYR recording describes each of its streams with two tags: "SOURCE_ID", the
// recording source (an unsigned 64-bit decimal, "+" allowed in front), and
// "GEOMETRY", the stream's rectangle on the composite canvas written as
// width "x" height "+" x "+" y (a negative position is "+-16"). Every part of
// the program that reads or writes these tags follows this syntax.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "zyr-compositor/src/geometry.h"

namespace zyr_compositor::zyrcompositor::imp::source_collection {

// Texts of the parse errors, shared by the element's reports and the tests.
inline constexpr std::string_view kInvalidGeometry = geometry::kInvalidGeometry;
inline constexpr std::string_view kMissingStreamId = "Missing stream id";
inline constexpr std::string_view kMissingCaps = "Missing stream caps";
inline constexpr std::string_view kBadExtendedComment = "Failed to parse extended comment";

inline constexpr const char* kSourceIdTag = "SOURCE_ID";
inline constexpr const char* kGeometryTag = "GEOMETRY";

// The stream's top-left corner on the canvas, in pixels.
struct Geometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// All video streams of a recording share one video source; each audio stream is a source of its own.
enum class SourceKind { Video, Audio };

struct SourceStream {
    std::string stream_id;
    std::optional<Geometry> geometry;
    friend bool operator==(const SourceStream&, const SourceStream&) = default;
};

struct Source {
    SourceKind kind;
    std::vector<SourceStream> streams;
};

struct ParsedStream {
    SourceKind kind;
    SourceStream stream;
};

class SourceCollection {
public:
    // Parses every audio and video stream in order; the first stream that fails fails the whole collection.
    static platform::Result<SourceCollection> from_stream_collection(GstStreamCollection* collection);

    // The first stream with this id, searched source by source.
    const SourceStream* find_stream(std::string_view stream_id) const;

    // An audio stream becomes a new source at the end; a video stream joins the one video source,
    // which the first video stream creates at its place in the order.
    void add_stream(ParsedStream parsed);

    const std::vector<Source>& sources() const { return sources_; }

private:
    std::vector<Source> sources_;
};

// The value of `key` in the tag list: an "extended-comment" entry "key=value" (a language in
// brackets after the key is allowed and ignored) or a tag of that name. Only the first match counts,
// and a malformed extended comment met before it fails the lookup.
platform::Result<std::optional<std::string>> extended_comment_value(const GstTagList* tags, std::string_view key);

// One audio or video stream: its id, kind and placement.
platform::Result<ParsedStream> parse_stream(GstStream* stream);

// The same for a stream known only by its parts (a pad's stream id, tags and caps); `stream_id`
// may be null, `tags` and `caps` too.
platform::Result<ParsedStream> parse_stream_parts(const char* stream_id, GstStreamType type, const GstTagList* tags,
                                                  const GstCaps* caps);

// The tag's syntax is public: the clip editor reads it too.
using geometry::GeometryValue;
using geometry::parse_geometry_value;

// The same, keeping only the position, which is all the compositor needs.
platform::Result<Geometry> parse_geometry(std::string_view text);

// An unsigned 64-bit decimal with an optional leading "+".
platform::Result<std::uint64_t> parse_source_id(std::string_view text);

}  // namespace zyr_compositor::zyrcompositor::imp::source_collection
