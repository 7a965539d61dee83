#include "zyr-investigator/src/proc_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "zyr-investigator/src/paths.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;

namespace zyr_investigator::proc_dir {

Result<posix_file::Fd> lock_proc_dir() {
    const fs::path& proc = proc_path();
    const std::string context = "Cannot take the lock on directory " + in_single_quotes(proc);
    // An export can come before this process's run directory exists (tools, tests).
    std::error_code ec;
    fs::create_directories(proc, ec);
    posix_file::Fd fd(posix_file::open_retrying(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
            return Error("Another start, export or report of the program has held it for more than " +
                         std::to_string(kProcLockWait.count()) + " seconds")
                .context(context);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
}

}  // namespace zyr_investigator::proc_dir
