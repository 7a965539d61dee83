// The user's preferences and their file "zyr_player.json" in the
// configuration directory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "src/application/preferences/version1.h"

namespace zyr_player::application::preferences::preferences_manager {

using version1::ColorScheme;
using version1::PreferencesData;
using version1::WindowSize;

// <configuration directory>/zyr_player.json
std::filesystem::path preferences_file_path();

// The file's text: the bare older record first, then the versioned root
// ({"version1": ...} or {"version0": ...}); the second attempt's error is returned.
platform::Result<PreferencesData> parse_preferences(std::string_view text);

// {"version1": ...}, pretty-printed with two spaces, no line end at the end.
platform::Result<std::string> serialize_preferences(const PreferencesData& data);

// Defaults when `path` is not a regular file; errors name the file.
platform::Result<PreferencesData> load_file(const std::filesystem::path& path);

// Replaces `path` atomically (a temporary file in the same directory, then a
// rename), so a crash or a full disk never leaves a truncated file. A file
// there that cannot be loaded is first kept as "<name>.bak".
platform::Status save_file(const PreferencesData& data, const std::filesystem::path& path);

class PreferencesManager {
public:
    // The defaults.
    PreferencesManager() = default;
    explicit PreferencesManager(PreferencesData initial) : data(std::move(initial)) {}
    // Saves once more; a failed save stops the process ("Cannot save preferences: ...").
    ~PreferencesManager();
    PreferencesManager(PreferencesManager&& other) noexcept;
    PreferencesManager& operator=(PreferencesManager&& other) noexcept;
    PreferencesManager(const PreferencesManager&) = delete;
    PreferencesManager& operator=(const PreferencesManager&) = delete;

    // From the preferences file; the defaults when there is none. Does not log.
    static platform::Result<PreferencesManager> load();
    platform::Status save() const;

    PreferencesData data;

private:
    // A moved-from manager has nothing of its own to save.
    bool saves_on_drop_ = true;
};

}  // namespace zyr_player::application::preferences::preferences_manager
