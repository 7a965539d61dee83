/*
 * Derives the program's per-user directories and log paths from the environment and the about
 * data. project_dirs needs a home directory before it reads any XDG variable. log_dir is computed
 * once and cached; it and log_file_name both read the about data, so about must be initialised
 * before either is called. is_run_name checks a run name's shape, and has_kept_log probes for a
 * run's kept log.
 */
#include "zyr-base/src/misc.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/once/once_cell.h"

namespace zyr_base::misc {

// Drops each white-space character and lower-cases the rest one by one: "My  App" becomes "myapp",
// and an all-space name gives an empty string.
std::string project_dir_name(std::string_view app_name) {
    std::string name;
    for (char c : app_name) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

namespace {

std::optional<std::filesystem::path> home_dir(const EnvLookup& env) {
    if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // Any failure, including a buffer too small for the entry, no entry or an empty home field,
    // yields nullopt.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
        *result->pw_dir) {
        return std::filesystem::path(result->pw_dir);
    }
    return std::nullopt;
}

std::filesystem::path base_dir(const EnvLookup& env, const char* variable, const std::filesystem::path& home,
                               const char* fallback) {
    // An empty or relative value is not absolute, so it falls back to home plus fallback, e.g.
    // "rel/config" gives "/home/u/.config".
    if (auto value = env(variable); value && std::filesystem::path(*value).is_absolute()) return *value;
    return home / fallback;
}

}  // namespace

std::optional<about::ProjectDirs> project_dirs(const about::About& about, const EnvLookup& env) {
    const std::string project = project_dir_name(about.app_name);
    const auto home = home_dir(env);
    if (!home) return std::nullopt;
    about::ProjectDirs dirs;
    dirs.cache_dir = base_dir(env, "XDG_CACHE_HOME", *home, ".cache") / project;
    dirs.config_dir = base_dir(env, "XDG_CONFIG_HOME", *home, ".config") / project;
    dirs.data_dir = base_dir(env, "XDG_DATA_HOME", *home, ".local/share") / project;
    dirs.data_local_dir = dirs.data_dir;
    return dirs;
}

bool is_run_name(std::string_view name) {
    constexpr std::string_view kStartTime = "0000-00-00_00_00_00";
    constexpr std::string_view kFirstNumber = "_001";
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() != kStartTime.size() && name.size() != kStartTime.size() + kFirstNumber.size()) return false;
    for (size_t i = 0; i < kStartTime.size(); ++i) {
        // Each '0' of the template accepts any digit, while the '-' and '_' separators must match
        // exactly.
        if (kStartTime[i] == '0' ? !digit(name[i]) : name[i] != kStartTime[i]) return false;
    }
    const std::string_view number = name.substr(kStartTime.size());
    if (number.empty()) return true;
    // Only the 23-character form gets here: "_001" to "_999" pass, "_000" and "_01a" fail.
    return number[0] == '_' && std::all_of(number.begin() + 1, number.end(), digit) && number != "_000";
}

const std::filesystem::path& log_dir() {
    static platform::OnceCell<std::filesystem::path> cell;
    return cell.get_or_init([] { return about::get_project_dirs().data_local_dir / "log"; });
}

std::filesystem::path log_file_name(const std::filesystem::path& run_dir) {
    // "run/" names the same directory as "run".
    const std::filesystem::path dir = run_dir.has_filename() ? run_dir : run_dir.parent_path();
    // The last path component names the kept log: "/x/run/" gives <log dir>/<binary_name>_run.log.
    return log_dir() / (about::get().binary_name + "_" + dir.filename().string() + ".log");
}

bool has_kept_log(const std::string& run_name) {
    // A log directory that cannot be read is not taken for a name in use:
    // logging then says what is wrong with it.
    std::error_code ec;
    // symlink_status counts a dangling link as present; on a read error ec is set and the result
    // is false.
    return std::filesystem::exists(std::filesystem::symlink_status(log_file_name(run_name), ec));
}

}  // namespace zyr_base::misc
