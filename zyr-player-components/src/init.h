// Start-up of the playback package: its texts, the UI package, GStreamer with
// the program's registry file and log bridge, and the paintable video sink.
#pragma once

#include <filesystem>

#include "platform/error/error.h"

namespace zyr_player_components {

// Once, on the main thread, before any playback component is built.
// `run_dir` receives the pipeline graph dumps; `cache_dir` holds the registry.
platform::Status init(const std::filesystem::path& run_dir, const std::filesystem::path& cache_dir);

}  // namespace zyr_player_components
