// The directories and steps shared by the run-directory bookkeeping and the report archives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "zyr-investigator/src/proc_dir.h"
#include "zyr-investigator/src/proc_lock.h"

namespace zyr_investigator::proc_dir {

// The descriptor of the current run directory, held since its creation (which
// the first call makes); never closed.
int run_dir_fd();

// <base>/proc: the parent of every run directory.
const std::filesystem::path& proc_path();
// <base>/proc_failed, created on the first call.
const std::filesystem::path& failed_path();
// The directories whose entries are failed runs.
std::vector<std::filesystem::path> failed_run_dirs();
// The registered report hook, or nullptr.
ReportCallback report_callback();

// Creates `path` with its missing parents (mode 0777 before the umask); a
// failure stops the process, and so does a symbolic link at `path`: "proc" and
// "proc_failed" are never used through one.
void create_dir(const std::filesystem::path& path);

// "'path'" as error contexts show paths.
std::string in_single_quotes(const std::filesystem::path& path);
// "Cannot list directory 'path'": the context of every listing error.
std::string cannot_list(const std::filesystem::path& dir);

// Where a run directory is: names in "proc_failed" may carry one more number.
enum class RunsIn { Proc, Failed };

// Whether `entry` is a run directory: a directory itself, never a link to one,
// named by a local start time ("%Y-%m-%d_%H_%M_%S"), then "_001" to "_999" for
// a name that was taken, and in "proc_failed" "_1", "_2", ... for a name taken
// there. Nothing else under "proc" or "proc_failed" is ever moved, archived or
// deleted: it was put there by someone else.
bool is_run(const std::filesystem::path& entry, RunsIn where);

// The runs among the entries of `dir` (is_run), appended to `out`; every other
// entry is left where it is with a Warn record naming it. A listing error has
// the context cannot_list(dir); `dir` itself a symbolic link is an error too.
platform::Status list_runs(const std::filesystem::path& dir, RunsIn where, std::vector<std::filesystem::path>& out);

// The folder of runs at `dir` ("proc_failed"), held for removals through it;
// a symbolic link there is refused, with the context cannot_list(dir).
platform::Result<platform::posix_file::Fd> open_run_folder(const std::filesystem::path& dir);

// Removes the run `run` in the folder of `folder` with everything below it, if
// it is still the directory `claim` holds: no link put in the place of the
// folder, of the run or of anything in it is gone through, and a directory
// that took the run's place stays. The error is the cause only.
platform::Status remove_claimed_run(int folder, const std::filesystem::path& run, const Claim& claim);

// Keeps the twenty runs of `dir` with the greatest names (local start times).
// A run that cannot be claimed or removed is logged at Warn and stays, and so
// does one that another process is archiving, and whatever is not a run; only
// a listing error fails.
platform::Status cleanup_failed_runs(const std::filesystem::path& dir);

// The dead-run sweep: moves the runs under `proc` whose lock nobody holds to
// `failed`, after removing the unfinished files they hold records of
// (platform::posix_file::remove_recorded). A run it cannot open, lock or move stays
// where it is with a Warn record naming it and the cause; one that a report is
// reading stays for a later start. Whatever is not a run stays with a Warn
// record, and so does everything when `proc` itself is a link.
void move_failed_runs(const std::filesystem::path& proc, const std::filesystem::path& failed);

// Creates the run directory `name` in `proc`, or, when that name is taken, the
// first free one of "<name>_001", "<name>_002", ...: in the order of their
// names, runs of one second come after the plain name and before the next
// second. A name is taken by anything in `proc` and, when `in_use` is given,
// by what it answers for. Only this process's call creates the directory it
// returns.
platform::Result<std::filesystem::path> create_free_run_dir(const std::filesystem::path& proc, const std::string& name,
                                                            RunNameInUse in_use = nullptr);

// A Warn record of the run directories. Those of the start-up, which comes
// before logging, are kept until log_start_up_warnings().
void warn(const std::string& message);

}  // namespace zyr_investigator::proc_dir
