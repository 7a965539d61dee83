/*
 * Reads the older preferences record and converts it to the current one. Each of its five keys is
 * required, so a partial object fails and parse_preferences goes on to the versioned form.
 */
#include "src/application/preferences/version0.h"

namespace zyr_player::application::preferences::version0 {

using json_reader::Field;
using json_reader::into;
using json_reader::Value;

platform::Result<Preferences> read_preferences(const Value& value) {
    Preferences old;
    auto status =
        json_reader::read_record(value, "Preferences",
                                 {Field{"version", true, into(old.version, json_reader::read_unsigned)},
                                  Field{"windowSize", true, into(old.windowSize, version1::read_window_size)},
                                  Field{"showFlap", true, into(old.showFlap, json_reader::read_bool)},
                                  Field{"colorScheme", true, into(old.colorScheme, version1::read_color_scheme)},
                                  Field{"autoPlay", true, into(old.autoPlay, json_reader::read_bool)}});
    // Any missing or malformed field fails the whole record.
    if (!status) return std::move(status).error();
    return old;
}

version1::PreferencesData to_current(const Preferences& old) {
    version1::PreferencesData data;
    // old.version has no place in the current record and is dropped.
    data.windowSize = old.windowSize;
    data.showFlap = old.showFlap;
    data.colorScheme = old.colorScheme;
    data.autoPlay = old.autoPlay;
    return data;
}

}  // namespace zyr_player::application::preferences::version0
