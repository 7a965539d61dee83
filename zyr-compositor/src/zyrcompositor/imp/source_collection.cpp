/*
 * Turns GStreamer streams, with their tags and caps, into placements on the canvas. A stream's
 * GEOMETRY tag, found as a plain tag or inside an extended comment, gives its x and y. Without
 * that tag, caps with a known width and height put it in the top-left corner, and otherwise it has
 * no placement. from_stream_collection parses every audio and video stream through parse_stream
 * and parse_stream_parts, then groups them with add_stream; find_stream later looks a stream up by
 * id. One unparsable stream fails the whole collection.
 */
#include "zyr-compositor/src/zyrcompositor/imp/source_collection.h"

#include <gst/tag/tag.h>

#include <charconv>
#include <system_error>

#include "platform/gobj/ref.h"

namespace zyr_compositor::zyrcompositor::imp::source_collection {

namespace {

using platform::Error;
using platform::Result;
using platform::gobj::Owned;
using platform::gobj::OwnedString;

// The whole text must be digits. from_chars takes no '+', and an unsigned type takes no '-'
// either, so "-3" fails as an invalid digit.
template <class Int>
Result<Int> parse_decimal(std::string_view text) {
    if (text.empty()) return Error("cannot parse integer from empty string");
    Int value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec == std::errc::result_out_of_range) return Error("number too large to fit in target type");
    if (ec != std::errc() || end != text.data() + text.size()) return Error("invalid digit found in string");
    return value;
}

// A tag value as text: strings as they are, other values in GStreamer's serialized form.
std::optional<std::string> value_text(const GValue* value) {
    // A string value with a null pointer yields no text, and the caller skips that value.
    if (G_VALUE_HOLDS_STRING(value)) {
        const char* s = g_value_get_string(value);
        if (!s) return std::nullopt;
        return std::string(s);
    }
    OwnedString serialized(gst_value_serialize(value));
    if (!serialized) return std::nullopt;
    return std::string(serialized.get());
}

}  // namespace

// Accepts one leading '+': "+7" gives 7, while "++7" fails.
Result<std::uint64_t> parse_source_id(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    return parse_decimal<std::uint64_t>(digits);
}

// Width and height must parse, but only x and y are kept.
Result<Geometry> parse_geometry(std::string_view text) {
    auto value = parse_geometry_value(text);
    if (!value) return std::move(value).error();
    return Geometry{value->x, value->y};
}

// Returns the first value named `key` in tag order, from either a tag of that name or an extended
// comment "key=value". An empty result means the key is absent or there are no tags. Any extended
// comment without a key fails the whole lookup, even if the wanted key comes later.
Result<std::optional<std::string>> extended_comment_value(const GstTagList* tags, std::string_view key) {
    if (!tags) return std::optional<std::string>();
    const gint n_tags = gst_tag_list_n_tags(tags);
    for (gint t = 0; t < n_tags; ++t) {
        const gchar* tag = gst_tag_list_nth_tag_name(tags, t);
        const bool extended = g_strcmp0(tag, GST_TAG_EXTENDED_COMMENT) == 0;
        const guint n_values = gst_tag_list_get_tag_size(tags, tag);
        for (guint v = 0; v < n_values; ++v) {
            auto text = value_text(gst_tag_list_get_value_index(tags, tag, v));
            if (!text) continue;
            if (!extended) {
                if (key == tag) return std::optional<std::string>(std::move(*text));
                continue;
            }
            gchar* entry_key = nullptr;
            gchar* entry_value = nullptr;
            if (!gst_tag_parse_extended_comment(text->c_str(), &entry_key, nullptr, &entry_value, TRUE))
                return Error(std::string(kBadExtendedComment));
            // Takes ownership here so both strings are freed whether or not this entry matches.
            OwnedString owned_key(entry_key);
            OwnedString owned_value(entry_value);
            // An entry whose key matches but whose value is missing counts as an empty string.
            if (key == entry_key) return std::optional<std::string>(entry_value ? entry_value : "");
        }
    }
    return std::optional<std::string>();
}

Result<ParsedStream> parse_stream(GstStream* stream) {
    // Both references are dropped when parsing returns.
    Owned<GstTagList, gst_tag_list_unref> tags(gst_stream_get_tags(stream));
    Owned<GstCaps, gst_caps_unref> caps(gst_stream_get_caps(stream));
    return parse_stream_parts(gst_stream_get_stream_id(stream), gst_stream_get_stream_type(stream), tags.get(),
                              caps.get());
}

Result<ParsedStream> parse_stream_parts(const char* stream_id, GstStreamType type, const GstTagList* tags,
                                        const GstCaps* caps) {
    if (!stream_id) return Error(std::string(kMissingStreamId));

    // Callers pass only plain audio or video streams.
    const SourceKind kind = type == GST_STREAM_TYPE_AUDIO ? SourceKind::Audio : SourceKind::Video;

    auto source_id = extended_comment_value(tags, kSourceIdTag);
    if (!source_id) return std::move(source_id).error();
    // The source number is only validated, so a bad one still rejects the stream.
    if (*source_id) {
        // Only checked: the placement does not depend on the source number.
        auto number = parse_source_id(**source_id);
        if (!number)
            return std::move(number).error().context(std::string("Cannot parse tag ") + kSourceIdTag + " with value " +
                                                     **source_id);
    }

    auto geometry_text = extended_comment_value(tags, kGeometryTag);
    if (!geometry_text) return std::move(geometry_text).error();

    // Starts with no placement, which only the GEOMETRY tag or the caps below can fill.
    ParsedStream parsed{kind, SourceStream{stream_id, std::nullopt}};
    if (*geometry_text) {
        auto geometry = parse_geometry(**geometry_text);
        if (!geometry) return std::move(geometry).error();
        parsed.stream.geometry = *geometry;
        return parsed;
    }

    // Without a GEOMETRY tag a picture of known size sits in the top-left corner.
    if (!caps) return Error(std::string(kMissingCaps));
    // Reads the last caps structure. Caps with no structures, or without both integer width and
    // height, leave the stream unplaced but still parsed.
    const guint n_structures = gst_caps_get_size(caps);
    if (n_structures > 0) {
        const GstStructure* last = gst_caps_get_structure(caps, n_structures - 1);
        gint width = 0;
        gint height = 0;
        if (gst_structure_get_int(last, "width", &width) && gst_structure_get_int(last, "height", &height))
            parsed.stream.geometry = Geometry{0, 0};
    }
    return parsed;
}

Result<SourceCollection> SourceCollection::from_stream_collection(GstStreamCollection* collection) {
    SourceCollection result;
    const guint n = gst_stream_collection_get_size(collection);
    for (guint i = 0; i < n; ++i) {
        GstStream* stream = gst_stream_collection_get_stream(collection, i);
        const GstStreamType type = gst_stream_get_stream_type(stream);
        // Subtitles and streams that mix kinds carry no placement and must not break the others.
        if (type != GST_STREAM_TYPE_AUDIO && type != GST_STREAM_TYPE_VIDEO) continue;
        auto parsed = parse_stream(stream);
        // One bad stream discards the streams already parsed.
        if (!parsed) return std::move(parsed).error();
        result.add_stream(std::move(parsed).value());
    }
    return result;
}

// All video streams join the first video source, and each audio stream opens its own; the order
// video A, audio B, video C gives [Video{A, C}, Audio{B}].
void SourceCollection::add_stream(ParsedStream parsed) {
    if (parsed.kind == SourceKind::Video) {
        for (Source& source : sources_) {
            if (source.kind == SourceKind::Video) {
                source.streams.push_back(std::move(parsed.stream));
                return;
            }
        }
    }
    sources_.push_back(Source{parsed.kind, {std::move(parsed.stream)}});
}

// Duplicate ids resolve to the first match in source order. The pointer stays valid only until the
// collection changes.
const SourceStream* SourceCollection::find_stream(std::string_view stream_id) const {
    for (const Source& source : sources_)
        for (const SourceStream& stream : source.streams)
            if (stream.stream_id == stream_id) return &stream;
    return nullptr;
}

}  // namespace zyr_compositor::zyrcompositor::imp::source_collection
