// The media files the open-file dialog offers: what the installed demuxers take.
#pragma once

#include <string>
#include <vector>

namespace zyr_player::app {

struct MediaTypes {
    // The caps names of the demuxers' sink templates, in factory order, adjacent duplicates removed.
    std::vector<std::string> caps_names;
    // MIME types for the file filter: the caps names, then the usual MIME types of
    // the same formats where GStreamer names them differently (video/quicktime is
    // video/mp4 on the desktop).
    std::vector<std::string> mime_types;
    // File name suffixes ("mp4", "mkv") that GStreamer's type finders give for
    // those caps, so files are offered even when the desktop's MIME database
    // does not know them.
    std::vector<std::string> suffixes;
};

// Reads the GStreamer registry; GStreamer must be initialised.
MediaTypes supported_media_types();

}  // namespace zyr_player::app
