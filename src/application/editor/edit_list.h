// The stretch of the playlist a clip is cut from, checked and described before
// anything is rendered: which files, in which order, with which streams and
// where each video stream lies on the recording's canvas.
//
// Recordings are chained by the identifiers the recorder writes into each
// file ("CURRENT_UUID" of one file is the "PREVIOUS_UUID" of the next), and
// every file of an edit must cover the same canvas, or the cut could not be
// cropped the same way across the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "src/application/editor/rectangle.h"
#include "zyr-player-components/src/ui/playlist/widget.h"

namespace zyr_player::application::editor::edit_list {

using zyr_player_components::ui::playlist::PlaylistEntryIndex;

// The playlist's rows as the editor reads them, in list order.
using PlaylistEntries = zyr_player_components::ui::playlist::PlaylistComponentModel::Entries;

// A start or end point of the cut.
struct FileEditPoint {
    PlaylistEntryIndex index;  // follows the entry when the playlist is reordered
    double time = 0.0;         // seconds within that file
};

struct VideoStreamInfo {
    std::int32_t stream_number = 0;
    std::optional<std::string> stream_id;
    // Where the stream lies on the recording's canvas, in pixels; every stream
    // of a finished entry has one.
    std::optional<Rectangle> geometry;
    std::optional<std::string> source_id;  // the raw "SOURCE_ID" value

    friend bool operator==(const VideoStreamInfo&, const VideoStreamInfo&) = default;
};

struct AudioStreamInfo {
    std::int32_t stream_number = 0;
    std::optional<std::string> stream_id;
    std::optional<std::string> source_id;  // the raw "SOURCE_ID" value

    friend bool operator==(const AudioStreamInfo&, const AudioStreamInfo&) = default;
};

// One file of the cut.
struct EditListEntry {
    std::string uri;
    std::optional<double> duration;  // seconds
    std::optional<std::string> recorder_machine_id;
    std::optional<std::string> current_uuid;   // this recording
    std::optional<std::string> previous_uuid;  // the recording before it
    std::optional<std::string> next_uuid;      // the recording after it
    // The rectangles of the video streams, in stream order; their bounding
    // rectangle is the file's canvas.
    std::vector<Rectangle> geometry;
    std::vector<VideoStreamInfo> video_streams;  // in discovery order
    std::vector<AudioStreamInfo> audio_streams;  // in discovery order

    friend bool operator==(const EditListEntry&, const EditListEntry&) = default;
};

struct EditList {
    double start_time = 0.0;           // seconds within the first file
    double end_time = 0.0;             // seconds within the last file
    std::vector<EditListEntry> files;  // in playlist order

    friend bool operator==(const EditList&, const EditList&) = default;
};

// Debug forms: the type name and its fields in declaration order,
// "AudioStreamInfo { stream_number: 1, stream_id: Some(\"..\"), source_id: None }".
std::string debug_string(const FileEditPoint& point);
std::string debug_string(const VideoStreamInfo& stream);
std::string debug_string(const AudioStreamInfo& stream);
std::string debug_string(const EditListEntry& entry);
std::string debug_string(const EditList& list);

// "WxH+X+Y" as a rectangle, read as the player's compositor reads it (whole
// signed 32-bit numbers), with a width and height above 0; anything else is
// "Invalid GEOMETRY tag".
platform::Result<Rectangle> parse_geometry(std::string_view value);

// Describes the entries from `start` to `end` (both included, by their current
// places in the playlist) and checks that they follow each other and share
// one canvas. Runs a short detection pipeline per local file, blocking the
// calling (main) thread for up to 2 s of silence from each pipeline.
platform::Result<EditList> create_edit_list(const PlaylistEntryIndex& start, const PlaylistEntryIndex& end,
                                            const PlaylistEntries& playlist, double start_time, double end_time);

}  // namespace zyr_player::application::editor::edit_list
