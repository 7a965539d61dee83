/*
 * Loads, checks, parses, serializes and saves the user's preferences file. Loading reads the whole
 * file as bytes and checks that it is UTF-8. It then tries the bare older record before the
 * versioned root, and converts older data to the current record. Saving serializes under
 * "version1", creates the directory, moves an existing file that cannot be loaded aside as ".bak",
 * and then writes a temporary file beside the target, syncs it and renames it over the target.
 * PreferencesManager holds the data and saves it again when destroyed, unless it has been moved
 * from.
 */
#include "src/application/preferences/preferences_manager.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fatal/fatal.h"
#include "platform/json_reader/json_reader.h"
#include "platform/log/log.h"
#include "src/application/preferences/version0.h"
#include "zyr-base/src/about.h"
#include "zyr-base/src/logging.h"

namespace zyr_player::application::preferences::preferences_manager {

namespace fs = std::filesystem;
using json_reader::Value;

namespace {

constexpr const char* kTarget = "zyr_player::application::preferences::preferences_manager";

// Valid UTF-8, NUL bytes included (g_utf8_validate stops at the first NUL).
bool is_utf8(std::string_view text) {
    // Each NUL-free stretch is validated on its own, so NUL bytes are allowed: "a\0b" checks "a",
    // then "b". An empty input, or a trailing NUL that leaves an empty rest, ends the loop with
    // true.
    while (!text.empty()) {
        const size_t nul = text.find('\0');
        const std::string_view part = text.substr(0, nul);
        if (!g_utf8_validate(part.data(), static_cast<gssize>(part.size()), nullptr)) return false;
        if (nul == std::string_view::npos) break;
        text.remove_prefix(nul + 1);
    }
    return true;
}

platform::Result<std::string> read_whole_file(const fs::path& path) {
    // The descriptor is closed on both ways out of the loop, the read error and end of file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::Error::from_errno(errno);
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            // errno is saved first because close may overwrite it.
            const int error = errno;
            ::close(fd);
            return platform::Error::from_errno(error);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // Validation waits for the whole text, so a multi-byte sequence split across two 8192-byte
    // reads is not rejected.
    if (!is_utf8(text)) return platform::Error("stream did not contain valid UTF-8");
    return text;
}

platform::Result<PreferencesData> read_versioned(const Value& root) {
    const auto& json = root.json();
    if (!json.is_object()) return root.invalid_type("enum VersionedPreferences");
    // Duplicate root keys are rejected, and so is any object with other than one key, so the
    // variant is never ambiguous.
    if (!root.document().duplicates_in(root.pointer()).empty() || json.size() != 1)
        return root.error("expected an object with exactly one key, `version0` or `version1`");
    const std::string key = json.begin().key();
    // A version1 record is read as it is; a version0 record is read under its key and then
    // converted.
    if (key == "version1") return version1::read_preferences_data(root.member(key));
    if (key == "version0") {
        auto old = version0::read_preferences(root.member(key));
        if (!old) return std::move(old).error();
        return version0::to_current(*old);
    }
    return root.error("unknown variant `" + key + "`, expected `version0` or `version1`");
}

platform::Status write_atomically(const fs::path& path, const std::string& text) {
    std::error_code ec;
    // A linked preferences file stays linked: the link's target is what gets replaced.
    fs::path destination = path;
    // If the link cannot be resolved, ec is set and the link path itself is replaced.
    if (fs::is_symlink(path, ec)) {
        if (auto target = fs::canonical(path, ec); !ec) destination = target;
    }
    const fs::path temporary =
        destination.parent_path() / ("." + destination.filename().string() + ".tmp-" + std::to_string(::getpid()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return platform::Error::from_errno(errno);
    // Every failure after the temporary exists removes it, so no stray temporary is left behind.
    const auto fail = [&](int error) -> platform::Status {
        ::unlink(temporary.c_str());
        return platform::Error::from_errno(error);
    };
    std::string_view rest = text;
    while (!rest.empty()) {
        // write may take fewer bytes than asked, so the loop advances by n until nothing remains.
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    // fsync before the rename puts the new contents on disk before they replace the old file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) return fail(errno);
    // rename swaps the file in one step: readers see the old contents or the new ones, never a
    // partial file.
    if (::rename(temporary.c_str(), destination.c_str()) != 0) return fail(errno);
    return {};
}

// A file that exists but cannot be loaded is the user's only copy of their
// settings: keep it beside the new one instead of overwriting it.
platform::Status keep_unloadable_file(const fs::path& path) {
    std::error_code ec;
    // A missing path, or one that is not a regular file, needs no backup.
    if (!fs::is_regular_file(path, ec)) return {};
    // The file is loaded in full only to decide this; a loadable file is left alone, to be
    // overwritten.
    auto loaded = load_file(path);
    if (loaded) return {};
    fs::path backup = path;
    // The suffix goes after the whole name, so "zyr_player.json" becomes "zyr_player.json.bak";
    // rename replaces any earlier backup of that name.
    backup += ".bak";
    if (::rename(path.c_str(), backup.c_str()) != 0)
        return platform::Error::from_errno(errno).context("Cannot keep the unloadable preferences file as '" +
                                                          zyr_base::logging::display_path(backup) + "'");
    // The warning, which carries the load error, is logged only after the rename succeeded.
    ZLOG_WARN(kTarget, "The preferences file could not be loaded and is kept as '" +
                           zyr_base::logging::display_path(backup) + "': " + loaded.error().joined());
    return {};
}

}  // namespace

fs::path preferences_file_path() { return zyr_base::about::get_project_dirs().config_dir / "zyr_player.json"; }

platform::Result<PreferencesData> parse_preferences(std::string_view text) {
    auto document = json_reader::Document::parse(text);
    if (!document) return std::move(document).error();
    const Value root(*document, document->root(), "");
    // A root that is a complete version0 record converts here. Anything else, a partial one
    // included, falls through to the versioned form.
    if (auto old = version0::read_preferences(root)) return version0::to_current(*old);
    return read_versioned(root);
}

platform::Result<std::string> serialize_preferences(const PreferencesData& data) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    root["version1"] = version1::to_json(data);
    // dump can throw, for example on a string in the ignore list that is not valid UTF-8. The
    // exception becomes an error instead of escaping.
    try {
        return root.dump(2);
    } catch (const nlohmann::ordered_json::exception& error) {
        return platform::Error(error.what()).context("Cannot serialize preferences");
    }
}

platform::Result<PreferencesData> load_file(const fs::path& path) {
    std::error_code ec;
    // A failed status check also gives the defaults, since ec is not inspected.
    if (!fs::is_regular_file(path, ec)) return PreferencesData{};
    const std::string shown = zyr_base::logging::display_path(path);
    auto text = read_whole_file(path);
    if (!text) return std::move(text).error().context("Cannot read preferences file '" + shown + "'");
    auto data = parse_preferences(*text);
    if (!data) return std::move(data).error().context("Cannot parse preferences file '" + shown + "'");
    return data;
}

platform::Status save_file(const PreferencesData& data, const fs::path& path) {
    auto text = serialize_preferences(data);
    if (!text) return std::move(text).error();
    std::error_code ec;
    // create_directories uses mode 0777 before the umask.
    fs::create_directories(path.parent_path(), ec);
    // Directories that already exist leave ec clear; only a failure to create them stops the save.
    if (ec) return platform::Error::from_errno(ec.value());
    const std::string context = "Cannot write preferences file '" + zyr_base::logging::display_path(path) + "'";
    // The backup comes before the write, so the unloadable file is renamed away rather than
    // replaced. A failed backup stops the save and leaves the file where it is.
    if (auto kept = keep_unloadable_file(path); !kept) return std::move(kept).error().context(context);
    return write_atomically(path, *text).context(context);
}

PreferencesManager::~PreferencesManager() {
    // Only the current owner of the data saves, so moving a manager does not save twice.
    if (!saves_on_drop_) return;
    // A destructor cannot return the error, so a failed save ends the process.
    if (auto saved = save(); !saved) platform::fatal("Cannot save preferences: " + saved.error().joined());
}

PreferencesManager::PreferencesManager(PreferencesManager&& other) noexcept
    : data(std::move(other.data)), saves_on_drop_(other.saves_on_drop_) {
    // Clearing the source's flag hands the duty to save over to the new manager.
    other.saves_on_drop_ = false;
}

PreferencesManager& PreferencesManager::operator=(PreferencesManager&& other) noexcept {
    if (this != &other) {
        // The replaced manager's data is gone with it; only the new data is saved at the end.
        data = std::move(other.data);
        saves_on_drop_ = other.saves_on_drop_;
        other.saves_on_drop_ = false;
    }
    return *this;
}

platform::Result<PreferencesManager> PreferencesManager::load() {
    auto data = load_file(preferences_file_path());
    if (!data) return std::move(data).error();
    // The new manager saves on destruction, since saves_on_drop_ starts true.
    return PreferencesManager(std::move(data).value());
}

// Always the fixed preferences path.
platform::Status PreferencesManager::save() const { return save_file(data, preferences_file_path()); }

}  // namespace zyr_player::application::preferences::preferences_manager
