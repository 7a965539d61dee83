/*
 * Builds the edit list for a cut from a range of playlist entries. create_edit_list picks the
 * entries whose current playlist position lies between the two points, and describe turns each one
 * into an EditListEntry. describe reads container and stream tags from discovery first, then lets
 * edit_list_detection::detect fill what is still empty for a local file, and last places any
 * unplaced video stream at the canvas origin. check_contiguous then rejects two or more files that
 * are not chained by their UUIDs or do not share one canvas. The debug_string functions print each
 * structure field by field.
 */
#include "src/application/editor/edit_list.h"

#include <gst/gst.h>

#include "platform/display/display.h"
#include "platform/gobj/ref.h"
#include "platform/log/log.h"
#include "src/application/editor/edit_list_detection.h"
#include "src/application/editor/edit_list_tags.h"
#include "zyr-compositor/src/geometry.h"

namespace zyr_player::application::editor::edit_list {

namespace {

// Same log target string as edit_list_detection.cpp, so the traces of both files appear under one
// name.
constexpr const char* kTarget = "zyr_player::ui::editor::model";

using edit_list_tags::container_field;
using edit_list_tags::for_each_extended_comment;
using edit_list_tags::is_container_key;
using edit_list_tags::kGeometry;
using edit_list_tags::kSourceId;
using platform::Error;
using platform::Result;
using platform::display::number;
using platform::gobj::OwnedString;

// Rust-like optional form: a value prints as Some(...), an empty optional as None.
std::string debug_optional(const std::optional<std::string>& value) {
    return value ? "Some(" + platform::display::quoted(*value) + ")" : "None";
}

std::string debug_optional(const std::optional<double>& value) {
    return value ? "Some(" + number(*value) + ")" : "None";
}

std::string debug_point(const Point& p) { return "Point { x: " + number(p.x) + ", y: " + number(p.y) + " }"; }

std::string debug_rectangle(const Rectangle& r) {
    return "Rectangle { min: " + debug_point(r.min) + ", max: " + debug_point(r.max) + " }";
}

// Joins each item's form with ", " inside brackets; an empty vector gives "[]".
template <class T, class F>
std::string debug_list(const std::vector<T>& items, F item) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += item(items[i]);
    }
    return out + "]";
}

}  // namespace

std::string debug_string(const FileEditPoint& point) {
    return "FileEditPoint { index: " + point.index.debug_string() + ", time: " + number(point.time) + " }";
}

std::string debug_string(const VideoStreamInfo& stream) {
    return "VideoStreamInfo { stream_number: " + std::to_string(stream.stream_number) +
           ", stream_id: " + debug_optional(stream.stream_id) +
           ", geometry: " + (stream.geometry ? "Some(" + debug_rectangle(*stream.geometry) + ")" : "None") +
           ", source_id: " + debug_optional(stream.source_id) + " }";
}

std::string debug_string(const AudioStreamInfo& stream) {
    return "AudioStreamInfo { stream_number: " + std::to_string(stream.stream_number) +
           ", stream_id: " + debug_optional(stream.stream_id) + ", source_id: " + debug_optional(stream.source_id) +
           " }";
}

std::string debug_string(const EditListEntry& entry) {
    return "EditListEntry { uri: " + platform::display::quoted(entry.uri) +
           ", duration: " + debug_optional(entry.duration) +
           ", recorder_machine_id: " + debug_optional(entry.recorder_machine_id) +
           ", current_uuid: " + debug_optional(entry.current_uuid) +
           ", previous_uuid: " + debug_optional(entry.previous_uuid) +
           ", next_uuid: " + debug_optional(entry.next_uuid) +
           ", geometry: " + debug_list(entry.geometry, debug_rectangle) +
           ", video_streams: " + debug_list(entry.video_streams, [](const auto& s) { return debug_string(s); }) +
           ", audio_streams: " + debug_list(entry.audio_streams, [](const auto& s) { return debug_string(s); }) + " }";
}

std::string debug_string(const EditList& list) {
    return "EditList { start_time: " + number(list.start_time) + ", end_time: " + number(list.end_time) +
           ", files: " + debug_list(list.files, [](const auto& f) { return debug_string(f); }) + " }";
}

platform::Result<Rectangle> parse_geometry(std::string_view value) {
    // The syntax is the one the player's compositor reads; a stream without a
    // picture (no width or height) cannot be placed on the canvas of a render.
    auto parsed = zyr_compositor::geometry::parse_geometry_value(value);
    // A zero or negative size fails like unreadable text, so "0x480+0+0" is an error.
    if (!parsed || parsed->width <= 0 || parsed->height <= 0) return platform::Error("Invalid GEOMETRY tag");
    const double width = parsed->width, height = parsed->height, x = parsed->x, y = parsed->y;
    ZLOG_TRACE(kTarget,
               "Create rect from: x=" + number(x) + " y=" + number(y) + " w=" + number(width) + " h=" + number(height));
    // For "640x480+10+20", x=10 and y=20, giving min (10,20) and max (650,500).
    return Rectangle({x, y}, {x + width, y + height});
}

namespace {

using zyr_player_components::ui::playlist::DiscoveredMedia;
using zyr_player_components::ui::playlist::DiscoveredStream;
using zyr_player_components::ui::playlist::DiscoveredVideoStream;

// The first "SOURCE_ID" of a stream's tags from media discovery.
std::optional<std::string> read_source_id(const DiscoveredStream& stream) {
    std::optional<std::string> found;
    for_each_extended_comment(stream.comments, [&](std::string_view key, std::string_view value) {
        // Returning true keeps the walk going; returning false after the first match stops it, so
        // any later SOURCE_ID is ignored.
        if (key != kSourceId) return true;
        found = std::string(value);
        return false;
    });
    return found;
}

// The last "GEOMETRY" of a video stream's tags from media discovery; any
// malformed one fails, as a canvas half read would misplace the stream.
Result<std::optional<Rectangle>> read_geometry(const DiscoveredStream& stream) {
    // Each valid GEOMETRY overwrites found, so the last one wins unless an invalid one stops the
    // walk first.
    std::optional<Rectangle> found;
    std::optional<Error> failed;
    for_each_extended_comment(stream.comments, [&](std::string_view key, std::string_view value) {
        if (key != kGeometry) return true;
        auto rect = parse_geometry(value);
        if (!rect) {
            failed = std::move(rect).error();
            return false;
        }
        found = *rect;
        return true;
    });
    // An error wins over any rectangle read before it.
    if (failed) return std::move(*failed);
    return found;
}

// The local path of a file URI, when it is one and its path is text we can
// hand to filesrc as a property string.
std::optional<std::string> local_path(const std::string& uri) {
    // g_filename_from_uri gives null for a non-file URI, and such an entry then skips detection.
    OwnedString path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    if (!path || !g_utf8_validate(path.get(), -1, nullptr)) return std::nullopt;
    return std::string(path.get());
}

// One playlist entry as a file of the edit.
Result<EditListEntry> describe(const zyr_player_components::ui::playlist::PlaylistEntryData& data) {
    // A playlist entry that failed earlier turns into an error with "Cannot start editing" as
    // context.
    if (data.error) return Error(*data.error).context("Cannot start editing");
    if (!data.media)
        return Error("Missing media information, please wait for the background job to update the playlist");
    const DiscoveredMedia& media = *data.media;
    // An audio-only file is rejected, since the canvas comes from video streams.
    if (media.video_streams.empty()) return Error("No video stream in file");

    EditListEntry entry;
    entry.uri = data.uri;
    entry.duration = data.duration;

    // A field is filled only while empty, so the first value of a repeated container key wins.
    for_each_extended_comment(media.container_comments, [&](std::string_view key, std::string_view value) {
        if (!is_container_key(key)) return true;
        auto& field = container_field(entry, key);
        if (!field) field = std::string(value);
        return true;
    });

    for (const DiscoveredStream& audio : media.audio_streams)
        entry.audio_streams.push_back({audio.number, audio.id, read_source_id(audio)});
    for (const DiscoveredVideoStream& video : media.video_streams) {
        // One malformed GEOMETRY on any video stream fails the whole entry.
        auto geometry = read_geometry(video.stream);
        if (!geometry) return std::move(geometry).error();
        entry.video_streams.push_back({video.stream.number, video.stream.id, *geometry, read_source_id(video.stream)});
    }

    // Detection runs after discovery and fills only fields still empty, so discovered values are
    // kept.
    if (auto path = local_path(entry.uri)) {
        if (auto detected = edit_list_detection::detect(entry, *path); !detected) return std::move(detected).error();
    }

    // A stream the recorder did not place covers the canvas from its corner.
    for (auto& video : entry.video_streams) {
        if (video.geometry) continue;
        const DiscoveredVideoStream* match = nullptr;
        for (const auto& discovered : media.video_streams)
            if (discovered.stream.id == video.stream_id) {
                match = &discovered;
                break;
            }
        // The lookup is by stream id, and the first discovered stream with an equal id gives the
        // size.
        if (!match) return Error("Cannot find geometry for stream " + debug_optional(video.stream_id));
        // A stream found at 1920x1080 gets the rectangle (0,0)-(1920,1080).
        video.geometry = Rectangle({0, 0}, {double(match->width), double(match->height)});
        ZLOG_TRACE(kTarget, "Setting unknown geometry to x and y to 0 for stream " + debug_optional(video.stream_id));
    }
    // Every geometry is set by now, because the loop above either filled it or returned.
    // entry.geometry therefore follows stream order.
    for (const auto& video : entry.video_streams) entry.geometry.push_back(*video.geometry);
    return entry;
}

// Needs a non-empty geometry, which describe guarantees by requiring a video stream. For
// (0,0)-(1920,1080) and (1920,0)-(3840,1080) the canvas is (0,0)-(3840,1080).
Rectangle canvas(const EditListEntry& entry) {
    Rectangle all = entry.geometry.front();
    for (const auto& r : entry.geometry) all = bounding(all, r);
    return all;
}

// Files recorded one after the other name each other, and a cut across them
// is cropped once, so they must share one canvas.
platform::Status check_contiguous(const std::vector<EditListEntry>& files) {
    const std::string prefix = "The files are not contiguous: ";
    for (const auto& file : files)
        if (!file.current_uuid) return Error(prefix + "file '" + file.uri + "' has no current UUID");
    // Every file has its current identifier from here on.
    for (std::size_t i = 1; i < files.size(); ++i) {
        const EditListEntry& earlier = files[i - 1];
        const EditListEntry& file = files[i];
        if (!file.previous_uuid) return Error(prefix + "'" + file.uri + "' no previous UUID");
        // Each file's previous UUID must equal the current UUID of the file before it in playlist
        // order.
        if (*earlier.current_uuid != *file.previous_uuid)
            return Error(prefix + "current UUID '" + *earlier.current_uuid + "' of file '" + earlier.uri +
                         "' does not match previous UUID '" + *file.previous_uuid + "' of file '" + file.uri + "'");
        // A recorder that did not know its next file yet wrote none.
        if (earlier.next_uuid && *earlier.next_uuid != *file.current_uuid)
            return Error(prefix + "next UUID '" + *earlier.next_uuid + "' of file '" + earlier.uri +
                         "' does not match current UUID '" + *file.current_uuid + "' of file '" + file.uri + "'");
    }
    // The canvases are compared only once the whole chain has passed, so a chain error is reported
    // first.
    for (std::size_t i = 1; i < files.size(); ++i)
        if (!(canvas(files[i - 1]) == canvas(files[i])))
            return Error(prefix + "the geometry is different between files '" + files[i - 1].uri + "' and '" +
                         files[i].uri + "'");
    return {};
}

}  // namespace

Result<EditList> create_edit_list(const PlaylistEntryIndex& start, const PlaylistEntryIndex& end,
                                  const PlaylistEntries& playlist, double start_time, double end_time) {
    // The times are stored as given, whatever files are found.
    EditList list{start_time, end_time, {}};
    // A point whose entry left the playlist takes nothing with it.
    const bool points_in_list = !start.is_removed() && !end.is_removed();
    // When either point was removed, the loop does not run and an empty list is returned with no
    // error.
    for (std::size_t p = 0; points_in_list && p < playlist.size(); ++p) {
        const std::size_t position = playlist.index(p).current_index();
        // Both bounds are inclusive. A start placed after its end matches nothing and yields an
        // empty list.
        if (position < start.current_index() || position > end.current_index()) continue;
        auto file = describe(playlist.get(p).data());
        if (!file) return std::move(file).error();
        list.files.push_back(std::move(*file));
    }
    // Zero or one file has nothing to chain with, so only lists of two or more are checked.
    if (list.files.size() >= 2) {
        if (auto contiguous = check_contiguous(list.files); !contiguous) return std::move(contiguous).error();
    }
    return list;
}

}  // namespace zyr_player::application::editor::edit_list
