// The directories and steps shared by the run-directory bookkeeping and the report archives.
#pragma once

#include <filesystem>
#include <vector>

#include "zyr-investigator/src/proc_dir.h"

namespace zyr_investigator::proc_dir {

// <base>/proc: the parent of every run directory.
const std::filesystem::path& proc_path();
// <base>/proc_failed, created on the first call.
const std::filesystem::path& failed_path();
// The directories whose entries are failed runs.
std::vector<std::filesystem::path> failed_run_dirs();
// The registered report hook, or nullptr.
ReportCallback report_callback();

// Creates `path` with its missing parents (mode 0777 before the umask); a
// failure stops the process.
void create_dir(const std::filesystem::path& path);

// "'path'" as error contexts show paths.
std::string in_single_quotes(const std::filesystem::path& path);
// "Cannot list directory 'path'": the context of every listing error.
std::string cannot_list(const std::filesystem::path& dir);

// Keeps the twenty entries of `dir` with the greatest names (local start
// times). An entry that cannot be removed is logged at Warn and stays; only a
// listing error fails.
platform::Status cleanup_failed_runs(const std::filesystem::path& dir);

}  // namespace zyr_investigator::proc_dir
