// One directory per program run, and the runs that did not end properly.
//
// Every run works in "proc/<local start time>" below the package's base
// directory ("<local start time>_001" and on when a run of the same second has
// the name) and holds an exclusive lock on its "run.lock" for as long as the
// process lives. Directories of earlier runs whose lock is free are moved to
// "proc_failed" at the first use of the current run directory; at most twenty
// stay there. A run that this user cannot open, lock, read, move or remove
// (left by another user, or made unreadable) is passed over with a Warn record
// naming it and the cause, and never deleted. Nothing is created, moved,
// archived or deleted through a symbolic link in place of "proc" or
// "proc_failed": a start stops with an error naming it, as for a file there,
// a report, an export, the trash or the pruning fails naming it, and the
// run's end leaves it alone with a Warn record. The report archives of those
// runs are written from here too.
#pragma once

#include <filesystem>
#include <string>

#include "platform/error/error.h"
#include "platform/posix_file/posix_file.h"

namespace zyr_investigator::proc_dir {

// The main program's hook, called at the start of every report of the
// create-report dialog to add its files to the current run directory.
using ReportCallback = void (*)();

// The current run directory, created, locked and swept on the first call.
// Failures stop the process ("Cannot lock directory: ", "Cannot cleanup failed
// runs: " when "proc_failed" cannot be listed, "Cannot create directory " for
// "proc" or "proc_failed" that is not a directory or is a symbolic link).
const std::filesystem::path& run_dir();

// What this run creates, appends to or removes in its directory goes through
// the directory's descriptor held since its creation, never through its path:
// a link put in the run directory's place while the run goes on leads nothing
// into someone else's folder. A directory removed meanwhile fails what is written.

// The current run directory as the held descriptor reaches it,
// "/proc/self/fd/<n>", for a library that takes only a path (GStreamer's
// graph dumps, the editor's project file and records).
const std::filesystem::path& held_run_dir();

// The same for a child process of this one (of this user), "/proc/<pid>/fd/<n>".
std::filesystem::path held_run_dir_for_child();

// Opens `name` in the current run directory with `flags` (created with mode
// 0666 before the umask when O_CREAT is given); a symbolic link at `name` is
// refused (ELOOP). The error is the system's.
platform::Result<platform::posix_file::Fd> open_in_run_dir(const std::string& name, int flags);

// Removes the file `name` in the current run directory; nothing there is no error.
platform::Status remove_in_run_dir(const std::string& name);

// Logs the Warn records of the creation of the current run directory (runs
// passed over by the sweep and the pruning), which comes before logging starts.
// Called once logging runs.
void log_start_up_warnings();

// Creates the current run directory, then makes every panic write its record
// into it (standard error first, then "<UTC time>.panic").
void install_panic_hook();

// Registers the report hook; a second registration stops the process.
void set_report_callback(ReportCallback callback);

// Whether a run name is still an ended run's outside "proc": its kept log
// outlives its run directory, and a run must have a log of its own.
using RunNameInUse = bool (*)(const std::string& name);

// Registers that check for the creation of the current run directory, before
// its first use; a second registration stops the process.
void set_run_name_in_use(RunNameInUse in_use);

// Whether a failed run holds a panic record. A failed run that cannot be read
// counts, with a Warn record: only a report, an export or the trash can deal
// with it. Fails only when "proc_failed" itself cannot be listed.
platform::Result<bool> has_failed_runs();

// The normal exit: keeps the twenty newest failed runs, then deletes the
// current run directory. Neither is done through a symbolic link: a "proc" or
// "proc_failed" made a link while the run went on, or a run directory that is
// no longer this run's, is left alone with a Warn record, and the run still
// ends normally. A failure leaves the run directory for the error exit.
platform::Status finish_run();

// The error exit: appends the error's full form to "exit_report.txt" of the
// current run, never through a link (as finish_run). Its own failures are only
// logged.
void write_exit_report(const platform::Error& error);

// Calls the report hook, then archives every run directory under "proc" and
// all failed runs into `archive`; the archived failed runs are deleted.
//
// Each run is claimed while it is archived (proc_lock.h): a run that another
// report or export is archiving is left out of this one, and starts never
// wait for it. The archive replaces `archive` only when complete; what cannot
// be read is left out with a Warn record, and its run is kept, as is a run
// that cannot be deleted.
platform::Status create_report(const std::filesystem::path& archive);

// Archives the failed runs into `archive`, deletes them and prints the result
// line on standard output. Claims the runs as a report does.
platform::Status export_bug_report(const std::filesystem::path& archive);

// Moves every failed run to the desktop trash; one that cannot be moved stays
// with a Warn record, the others go, and the first failure is returned.
platform::Status move_failed_runs_to_trash();

}  // namespace zyr_investigator::proc_dir
