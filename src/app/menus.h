// The main menu of the header's menu button and its audio-track submenu.
#pragma once

#include <gio/gio.h>
#include <gst/play/play.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gobj/ref.h"

namespace zyr_player::app {

using platform::gobj::Ref;

// "2 channels (48000Hz)", with " - [en]" when the stream has a language.
std::string audio_track_label(GstPlayAudioInfo* stream);

// (index, label) for each audio stream of `info`, in the media's order; empty without media.
std::vector<std::pair<int, std::string>> audio_tracks(GstPlayMediaInfo* info);

// Builds the main menu; the audio-track submenu is `audio_track_menu`, filled later.
Ref<GMenu> build_main_menu(GMenu* audio_track_menu);

// Rebuilds `menu` for `tracks` ("Disable" first) unless `stored` already holds
// them; returns whether it rebuilt, storing the new list.
bool update_audio_track_menu(GMenu* menu, std::vector<std::pair<int, std::string>>& stored,
                             std::vector<std::pair<int, std::string>> tracks);

}  // namespace zyr_player::app
