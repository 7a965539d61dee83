#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/error.h"

namespace zyr_test {

// One solid-colour video stream of a generated ZYR recording.
struct ZyrVideoStream {
    int width = 64;
    int height = 48;
    std::uint32_t argb = 0xffff0000;
    std::optional<std::string> geometry;   // the "GEOMETRY" tag, left out when empty
    std::optional<std::string> source_id;  // the "SOURCE_ID" tag, left out when empty
};

struct ZyrAudioStream {
    std::optional<std::string> source_id;
};

// A recording as tests/media/make_zyr_recording.sh writes it: video tracks first, in order,
// then audio tracks; the container tags are left out when empty.
struct ZyrRecording {
    std::vector<ZyrVideoStream> video;
    std::vector<ZyrAudioStream> audio;
    int frames = 10;
    int fps = 10;
    std::optional<std::string> machine_id;
    std::optional<std::string> current_uuid;
    std::optional<std::string> previous_uuid;
    std::optional<std::string> next_uuid;
};

// Writes the recording to `path` with the script (found through ZYR_SOURCE_DIR).
platform::Status make_zyr_recording(const std::filesystem::path& path, const ZyrRecording& recording);

// Adds the recording's tags to an existing file of the same tracks, in place, as a
// recorder's later pass would: a player that looked at the file before saw no tags.
platform::Status tag_zyr_recording(const std::filesystem::path& path, const ZyrRecording& recording);

// The script's options for the recording's streams, length and container tags (an
// absent container tag as an empty value, which leaves it out).
std::vector<std::string> zyr_recording_options(const ZyrRecording& recording);

// Runs `script` of tests/media with `args` and returns its standard output.
platform::Result<std::string> run_media_script(const std::string& script, const std::vector<std::string>& args);

// "file:///..." for an absolute path.
std::string file_uri(const std::filesystem::path& path);

}  // namespace zyr_test
