#include "zyr-investigator/src/proc_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "zyr-investigator/src/paths.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;

namespace zyr_investigator::proc_dir {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Claim without_lock(Claim::State state) {
    Claim claim;
    claim.state = state;
    return claim;
}

}  // namespace

Result<platform::posix_file::Fd> lock_proc_dir() {
    const fs::path& proc = proc_path();
    const std::string context = "Cannot take the lock on directory " + in_single_quotes(proc);
    // An export can come before this process's run directory exists (tools, tests).
    std::error_code ec;
    fs::create_directories(proc, ec);
    platform::posix_file::Fd fd(platform::posix_file::open_retrying(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return Error::from_errno(errno).context(context);

    // Polled rather than a blocking flock: a holder that never lets go (a hung
    // process) must not keep every later start waiting for good.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kProcLockWait;
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Error::from_errno(errno).context(context);
        if (Clock::now() >= deadline) {
            return Error("Another start of the program has held it for more than " +
                         std::to_string(kProcLockWait.count()) + " seconds")
                .context(context);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
}

Result<Claim> claim_entry(const fs::path& entry, ClaimMode mode) {
    struct stat before {};
    if (::lstat(entry.c_str(), &before) != 0) {
        if (errno == ENOENT) return without_lock(Claim::State::Gone);
        return Error::from_errno(errno);
    }
    // Links and special files are never opened as data by anyone: nothing to hold.
    if (!S_ISDIR(before.st_mode) && !S_ISREG(before.st_mode)) return without_lock(Claim::State::Held);

    // Never blocking (a FIFO put there meanwhile) and never following a link.
    platform::posix_file::Fd fd(
        platform::posix_file::open_retrying(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ELOOP) return without_lock(Claim::State::Gone);
        return Error::from_errno(errno);
    }
    const int operation = (mode == ClaimMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd.get(), operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK) return without_lock(Claim::State::Busy);
        return Error::from_errno(errno);
    }
    // Whoever held it before may have moved or removed it just before letting go.
    struct stat locked {
    }, now{};
    if (::fstat(fd.get(), &locked) != 0) return Error::from_errno(errno);
    if (::lstat(entry.c_str(), &now) != 0 || !same_file(locked, now)) return without_lock(Claim::State::Gone);
    Claim claim = without_lock(Claim::State::Held);
    claim.fd = std::move(fd);
    return claim;
}

}  // namespace zyr_investigator::proc_dir
