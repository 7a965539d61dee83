// Paths and URI texts as normalised URI strings, for the playlist.
#pragma once

#include <filesystem>
#include <string>

#include "platform/error/error.h"

namespace zyr_player_components::uri_helpers {

// An existing regular file (relative to the working directory or absolute)
// becomes a "file://" URI; any other text must already be a URI. The result is
// GLib's normalised form of it.
platform::Result<std::string> path_to_uri(const std::filesystem::path& path);

}  // namespace zyr_player_components::uri_helpers
