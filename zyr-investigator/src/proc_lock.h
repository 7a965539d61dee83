// The lock on "proc" that starts, exports and reports take in turn.
//
// A start sweeps and prunes the run directories, an export or a report archives
// and deletes failed runs: two of these at once in two processes would move,
// archive or delete the same runs twice. flock on the directory itself needs no
// lock file, so nothing stays behind in "proc" after a clean run.
#pragma once

#include <chrono>

#include "platform/error/error.h"
#include "zyr-investigator/src/posix_file.h"

namespace zyr_investigator::proc_dir {

// How long a start, export or report waits for another holder before it gives up.
inline constexpr std::chrono::seconds kProcLockWait{5};

// Takes the exclusive lock on "proc" (created if missing), waiting at most
// kProcLockWait; the lock lasts as long as the returned descriptor.
platform::Result<posix_file::Fd> lock_proc_dir();

}  // namespace zyr_investigator::proc_dir
