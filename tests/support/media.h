#pragma once

#include <filesystem>
#include <string>

namespace zyr_test::media {

// Small media files made on first request with gst-launch-1.0 and kept in a
// temporary directory until this test process ends. Each call after the
// first returns the same file.

// 3 s of SMPTE colour bars at 320x240, 25 frames a second (I420, H.264), with
// the running time burnt into the lower left corner, so every frame differs
// there, and a 440 Hz tone (Vorbis); Matroska.
std::filesystem::path video();
inline constexpr int video_width = 320;
inline constexpr int video_height = 240;
inline constexpr int video_fps = 25;
inline constexpr double video_seconds = 3.0;

// 2 s of a 440 Hz tone, Vorbis in Ogg, without video.
std::filesystem::path audio_only();

// 2 s of colour bars (as video()) with two audio streams, 440 Hz and 880 Hz; Matroska.
std::filesystem::path two_audio_streams();

// 64 KiB of fixed pseudo-random bytes named "corrupt.mkv": no demuxer recognises it.
std::filesystem::path corrupt();

// Any other file: `launch` is a gst-launch-1.0 pipeline description in which
// "{out}" stands for the output path. Cached by `file_name`.
std::filesystem::path generated(const std::string& file_name, const std::string& launch);

// "file:///..." for a path.
std::string uri(const std::filesystem::path& path);

}  // namespace zyr_test::media
