// The older preferences record: read from old files, never written.
#pragma once

#include <cstdint>

#include "platform/error/error.h"
#include "platform/json_reader/json_reader.h"
#include "src/application/preferences/version1.h"

namespace zyr_player::application::preferences {
namespace json_reader = platform::json_reader;
}  // namespace zyr_player::application::preferences

namespace zyr_player::application::preferences::version0 {

struct Preferences {
    uint64_t version = 0;  // read and ignored
    version1::WindowSize windowSize;
    bool showFlap = true;
    version1::ColorScheme colorScheme = version1::ColorScheme::Default;
    bool autoPlay = true;
};

// All five fields required.
platform::Result<Preferences> read_preferences(const json_reader::Value& value);

// The same four values and an empty decoder ignore list.
version1::PreferencesData to_current(const Preferences& old);

}  // namespace zyr_player::application::preferences::version0
