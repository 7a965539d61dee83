// The locks that keep starts, exports and reports of several processes from
// moving, archiving or deleting the same run twice, or half.
//
// Starts take turns on a lock of "proc" itself for their short critical
// section: the dead-run sweep, the creation of their own run directory and the
// pruning of the failed runs. flock on the directory needs no lock file, so
// nothing stays behind in "proc" after a clean run.
//
// Reports and exports never take that lock: an archive may take minutes, and a
// start must not wait for it. Instead every process claims each run it reads,
// moves or removes, with flock on the run directory itself, never waiting:
// - a report claims the runs under "proc" shared (it only reads them) and the
//   failed runs exclusively (it deletes them once archived); an export claims
//   the failed runs exclusively;
// - the sweep of a start claims a dead run exclusively before it moves it, and
//   the pruning claims a failed run exclusively before it removes it;
// - a run that another process holds is left to it: a second export leaves out
//   what the first is archiving (the first deletes it once it is in its
//   archive), and the sweep and the pruning leave a run being archived for a
//   later start.
// The liveness of a run is not one of these claims: a live run holds its
// "run.lock", which nobody but the run takes.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/error/error.h"
#include "platform/posix_file/posix_file.h"

namespace zyr_investigator::proc_dir {

// How long a start waits for another start's critical section before it gives up.
inline constexpr std::chrono::seconds kProcLockWait{5};

// Takes the exclusive lock on "proc" (created if missing), waiting at most
// kProcLockWait; the lock lasts as long as the returned descriptor.
platform::Result<platform::posix_file::Fd> lock_proc_dir();

enum class ClaimMode { Shared, Exclusive };

// The outcome of a claim on one entry of "proc" or "proc_failed".
struct Claim {
    enum class State {
        Held,  // this process holds it for as long as `fd` lives
        Busy,  // another process holds it
        Gone,  // removed or moved away meanwhile
    };
    State state = State::Gone;
    // The lock's descriptor; none for an entry that holds nothing to read (a
    // link, a FIFO), which needs no claim.
    platform::posix_file::Fd fd;
};

// Claims `entry` without waiting. Checked again once locked, so a Held claim
// is on what is at `entry` now, not on something moved or removed meanwhile.
// An entry that cannot be opened or locked (not readable, the system refuses)
// is an error with the system's cause.
platform::Result<Claim> claim_entry(const std::filesystem::path& entry, ClaimMode mode);

}  // namespace zyr_investigator::proc_dir
