// What the main window does before any child exists: list the video decoders,
// load the preferences, switch off the decoders the user turned off, and apply
// the colour scheme.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/app/messages.h"
#include "src/application/preferences/preferences_manager.h"
#include "src/ui/preferences/model.h"

namespace zyr_player::app {

using ui::preferences::DecoderEntry;

// Video decoders of at least marginal rank, in GStreamer's order (rank down, then name).
std::vector<DecoderEntry> video_decoders();

struct LoadedPreferences {
    application::preferences::preferences_manager::PreferencesManager manager;
    // Set when the file could not be loaded; the defaults are in use then.
    std::optional<WarnMsg> warning;
};

// Loads the preferences; on success sets every decoder of the ignore list to
// rank 0 and marks it disabled in `decoders`.
LoadedPreferences load_preferences(std::vector<DecoderEntry>& decoders);

void apply_color_scheme(application::preferences::preferences_manager::ColorScheme scheme);

}  // namespace zyr_player::app
