/*
 * Maps the current preferences record to and from JSON. The record reader treats every field as
 * optional and keeps defaults for missing ones. Color schemes are matched by their lowercase file
 * names. to_json writes every field back, in a fixed order and under the names the reader expects.
 */
#include "src/application/preferences/version1.h"

namespace zyr_player::application::preferences::version1 {

using json_reader::Field;
using json_reader::into;
using json_reader::Value;

const char* debug_name(ColorScheme scheme) {
    switch (scheme) {
        case ColorScheme::Default: return "Default";
        case ColorScheme::Light: return "Light";
        case ColorScheme::Dark: return "Dark";
    }
    // Reached only for a value outside the three enumerators, for example one cast from an
    // integer.
    return "Default";
}

const char* file_name(ColorScheme scheme) {
    switch (scheme) {
        case ColorScheme::Default: return "default";
        case ColorScheme::Light: return "light";
        case ColorScheme::Dark: return "dark";
    }
    return "default";
}

platform::Result<WindowSize> read_window_size(const Value& value) {
    WindowSize size;
    auto status = json_reader::read_record(value, "WindowSize",
                                           {Field{"width", true, into(size.width, json_reader::read_i32)},
                                            Field{"height", true, into(size.height, json_reader::read_i32)}});
    // A missing or non-integer width or height fails the read. Only a size that is present but not
    // positive is replaced by the default 1600 by 900.
    if (!status) return std::move(status).error();
    // A window cannot be empty: GTK refuses such a default size and the window
    // would come up at whatever size GTK makes of it. The user gets the default.
    if (size.width <= 0 || size.height <= 0) return WindowSize{};
    return size;
}

platform::Result<ColorScheme> read_color_scheme(const Value& value) {
    if (!value.json().is_string()) return value.invalid_type("enum ColorScheme");
    const auto name = value.json().get<std::string>();
    // Matching is exact and case-sensitive: "dark" is accepted, "Dark" is rejected.
    for (ColorScheme scheme : {ColorScheme::Default, ColorScheme::Light, ColorScheme::Dark}) {
        if (name == file_name(scheme)) return scheme;
    }
    return value.error("unknown variant `" + name + "`, expected one of `default`, `light`, `dark`");
}

platform::Result<PreferencesData> read_preferences_data(const Value& value) {
    PreferencesData data;
    // With every field optional, {} gives the defaults, but a field that is present with the wrong
    // type still fails the record.
    auto status = json_reader::read_record(
        value, "PreferencesData",
        {Field{"windowSize", false, into(data.windowSize, read_window_size)},
         Field{"showFlap", false, into(data.showFlap, json_reader::read_bool)},
         Field{"colorScheme", false, into(data.colorScheme, read_color_scheme)},
         Field{"autoPlay", false, into(data.autoPlay, json_reader::read_bool)},
         Field{"decoderIgnoreList", false, into(data.decoderIgnoreList, json_reader::read_string_list)}});
    if (!status) return std::move(status).error();
    return data;
}

nlohmann::ordered_json to_json(const PreferencesData& data) {
    nlohmann::ordered_json size = nlohmann::ordered_json::object();
    size["width"] = data.windowSize.width;
    size["height"] = data.windowSize.height;
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["windowSize"] = std::move(size);
    json["showFlap"] = data.showFlap;
    json["colorScheme"] = file_name(data.colorScheme);
    json["autoPlay"] = data.autoPlay;
    // The array is written even when empty, so the key is always present.
    json["decoderIgnoreList"] = nlohmann::ordered_json::array();
    for (const auto& name : data.decoderIgnoreList) json["decoderIgnoreList"].push_back(name);
    return json;
}

}  // namespace zyr_player::application::preferences::version1
