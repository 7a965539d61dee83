/*
 * Finds and reads the third-party licence list. licenses_dir() uses ZYR_THIRD_PARTY_LICENSES_PATH
 * when it is set and is valid UTF-8. Otherwise it uses share/licenses beside the parent directory
 * of the running executable. load_third_party_licenses() collects every .json entry of that
 * directory, loads the files in the order readdir returns them, and merges their libraries,
 * dropping duplicates. The first directory or file error ends the load with that error.
 */
#include "zyr-tessel-components/src/third_party_licenses_dialog/helper.h"

#include <dirent.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/log/log.h"

namespace zyr_tessel_components::third_party_licenses_dialog::helper {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "zyr_tessel_components::third_party_licenses_dialog::helper";

bool is_utf8(const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The part after the last dot, for names that do not start with that dot.
bool has_json_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    // The `dot != 0` test rejects a name that is only ".json". "a.json" matches, while
    // "a.json.bak" and "a.JSON" do not, because the comparison is case sensitive.
    return dot != std::string::npos && dot != 0 && name.compare(dot + 1, std::string::npos, "json") == 0;
}

struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The path as text for a message, with invalid bytes replaced.
std::string lossy(const fs::path& path) {
    std::unique_ptr<char, decltype(&g_free)> text(g_utf8_make_valid(path.c_str(), -1), &g_free);
    return text.get();
}

}  // namespace

fs::path licenses_dir() {
    // A value that is not valid UTF-8 is ignored, and the executable-relative directory is used
    // instead.
    if (const char* value = std::getenv("ZYR_THIRD_PARTY_LICENSES_PATH"); value && is_utf8(value)) return value;
    std::error_code error;
    // /proc/self/exe is the Linux link to the running executable's file.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) platform::fatal("Failed to get current executable: " + platform::os_error_text(error.value()));
    if (!exe.has_parent_path()) platform::fatal("Failed to get parent directory of executable");
    // The result is not normalised. For example, /usr/bin/app gives /usr/bin/../share/licenses.
    return exe.parent_path() / "../share/licenses";
}

platform::Result<std::vector<ThirdPartyLibrary>> load_third_party_licenses(const fs::path& dir) {
    const std::string dir_context = "'" + lossy(dir) + "'";
    std::unique_ptr<DIR, CloseDir> listing(opendir(dir.c_str()));
    if (!listing)
        return platform::Error::from_errno(errno).context("Cannot read third party licenses from directory " +
                                                          dir_context);
    std::vector<fs::path> files;
    for (;;) {
        // readdir returns null both at the end of the listing and on error, and only errno tells
        // them apart, so errno must be cleared before every call.
        errno = 0;
        const dirent* entry = readdir(listing.get());
        if (!entry) {
            if (errno != 0)
                return platform::Error::from_errno(errno).context(
                    "Cannot read third party licenses entry from directory " + dir_context);
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const fs::path path = dir / name;
        // Entries are matched by name only, so a directory named "x.json" is also collected and
        // then fails when it is loaded.
        if (has_json_extension(name)) {
            ZLOG_DEBUG(kTarget, "Add license file " + platform::display::quoted(lossy(path)));
            files.push_back(path);
        } else {
            ZLOG_TRACE(kTarget, "Ignore directory entry " + platform::display::quoted(lossy(path)));
        }
    }

    std::vector<ThirdPartyLibrary> result;
    for (const auto& file : files) {
        auto licenses = lorvic::third_party_licenses::load(file);
        // The first file that fails to load ends the whole load, and libraries gathered from
        // earlier files are dropped.
        if (!licenses) return std::move(licenses).error();
        for (auto& library : licenses->third_party_libraries) {
            // Equality is whatever ThirdPartyLibrary's == decides, and the first copy found is the
            // one kept. Each check scans everything collected so far.
            if (!library_contains(result, library)) result.push_back(std::move(library));
        }
    }
    return result;
}

bool library_contains(const std::vector<ThirdPartyLibrary>& libraries, const ThirdPartyLibrary& library) {
    return std::find(libraries.begin(), libraries.end(), library) != libraries.end();
}

}  // namespace zyr_tessel_components::third_party_licenses_dialog::helper
