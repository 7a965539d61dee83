// The panic hook of the problem-report package: every fatal stop of the
// program leaves its record in the current run directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/error/error.h"
#include "zyr-investigator/src/panic_record.h"
#include "zyr-investigator/src/paths.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_investigator::proc_dir {

namespace {

// The hook is a plain function; it keeps its own copy of the run directory,
// set once before the hook is installed.
const std::string* g_panic_dir = nullptr;
// Written through the run directory's held descriptor, as everything the run writes there.
int g_panic_dir_fd = -1;

bool write_whole(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void write_panic_file(const platform::PanicInfo& info) {
    const std::string record = panic_record::compose(info);
    std::fprintf(stderr, "%s\n", record.c_str());
    std::fflush(stderr);

    std::timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::string name = panic_record::file_name(now);
    const std::string path = *g_panic_dir + "/" + name;
    int error = 0;
    const int fd = ::openat(g_panic_dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        error = errno;
    } else {
        if (!write_whole(fd, record)) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
    }
    if (error != 0) {
        std::fprintf(stderr, "Cannot write panic into file '%s': %s\n", path.c_str(),
                     platform::Error::from_errno(error).message().c_str());
    }
}

}  // namespace

void install_panic_hook() {
    static const std::string dir = run_dir().string();
    g_panic_dir = &dir;
    g_panic_dir_fd = run_dir_fd();
    platform::set_panic_hook(write_panic_file);
}

}  // namespace zyr_investigator::proc_dir
