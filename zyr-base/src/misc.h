// Path rules of the base package: XDG base directories and log file names.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zyr-base/src/about.h"

namespace zyr_base::misc {

// "ZYR Player" -> "zyrplayer": split at white space, lower case, joined.
std::string project_dir_name(std::string_view app_name);

// Reads an environment variable; a test passes its own table.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// The XDG base-directory rules: a variable counts only when it holds an absolute
// path; the home directory is HOME when set and not empty, else the password
// database's entry. nullopt when no home directory can be found.
std::optional<about::ProjectDirs> project_dirs(const about::About& about, const EnvLookup& env = process_env);

// Whether `name` is a run directory's name as runs name themselves: the local
// start time ("%Y-%m-%d_%H_%M_%S"), then "_001" to "_999" when a run of the
// same second had the name.
bool is_run_name(std::string_view name);

// <local data>/log
const std::filesystem::path& log_dir();
// <log dir>/<binary_name>_<name of the run directory>.log. Named after the run
// rather than the time, so that runs started in the same second each keep a log
// of their own: the run directory's name is already made unique among them.
std::filesystem::path log_file_name(const std::filesystem::path& run_dir);
// Whether the log directory holds anything (a file, a link) at the kept log
// of the run named `run_name`: a run that has ended keeps its name there.
bool has_kept_log(const std::string& run_name);

}  // namespace zyr_base::misc
