// The current preferences record, stored under "version1" in the file.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/json_reader/json_reader.h"

namespace zyr_player::application::preferences {
namespace json_reader = platform::json_reader;
}  // namespace zyr_player::application::preferences

namespace zyr_player::application::preferences::version1 {

enum class ColorScheme { Default, Light, Dark };

// "Default", "Light", "Dark".
const char* debug_name(ColorScheme scheme);
// "default", "light", "dark" as in the file.
const char* file_name(ColorScheme scheme);

struct WindowSize {
    int32_t width = 1600;
    int32_t height = 900;
    bool operator==(const WindowSize&) const = default;
};

struct PreferencesData {
    WindowSize windowSize;
    bool showFlap = true;
    ColorScheme colorScheme = ColorScheme::Default;
    bool autoPlay = true;
    // Names of video decoder factories the user switched off.
    std::vector<std::string> decoderIgnoreList;
    bool operator==(const PreferencesData&) const = default;
};

// Both fields required.
platform::Result<WindowSize> read_window_size(const json_reader::Value& value);
platform::Result<ColorScheme> read_color_scheme(const json_reader::Value& value);
// Missing fields keep their defaults.
platform::Result<PreferencesData> read_preferences_data(const json_reader::Value& value);

// The record's object, its keys in field order.
nlohmann::ordered_json to_json(const PreferencesData& data);

}  // namespace zyr_player::application::preferences::version1
