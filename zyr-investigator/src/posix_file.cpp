/*
 * Writes a file beside its destination and then moves it into place. open_beside first tries an
 * unnamed O_TMPFILE file in the destination's folder and, where the file system cannot make one,
 * creates a hidden, randomly named file exclusively; `named` stays empty in the first case and
 * holds the name in the second. put_in_place links an unnamed file to such a name, then renames it
 * over the destination and clears `named`. The *_retrying helpers and write_all repeat calls that
 * a signal interrupted.
 */
#include "zyr-investigator/src/posix_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace zyr_investigator::posix_file {

namespace fs = std::filesystem;

namespace {

// Random names tried before giving up with EEXIST, in both the opening path and the linking path.
constexpr int kNameAttempts = 100;

// ".report.zip.1a2b3c4d.part": hidden, and never a name the user chose.
fs::path temporary_name(const fs::path& destination) {
    char suffix[16];
    g_snprintf(suffix, sizeof suffix, "%08x", g_random_int());
    return destination.parent_path() / ("." + destination.filename().string() + "." + suffix + ".part");
}

}  // namespace

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

platform::Status write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::Error::from_errno(errno);
        }
        // A short write leaves the rest in `text` for the next round.
        text.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

int flock_retrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

platform::Result<Fd> open_beside(const fs::path& destination, fs::path& named) {
    Fd fd(open_retrying(destination.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() >= 0) return fd;
    // File systems without unnamed files answer one of these; anything else is a real failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return platform::Error::from_errno(errno);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path name = temporary_name(destination);
        // O_EXCL with O_NOFOLLOW only ever creates a fresh file; an existing file or link at the
        // name gives EEXIST, and another name is tried.
        fd = Fd(open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.get() >= 0) {
            named = name;
            return fd;
        }
        if (errno != EEXIST) return platform::Error::from_errno(errno);
    }
    return platform::Error::from_errno(EEXIST);
}

platform::Status put_in_place(int fd, fs::path& named, const fs::path& destination) {
    if (named.empty()) {
        // An unnamed file gets a name through its /proc link, which needs no privilege.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; named.empty(); ++attempt) {
            const fs::path name = temporary_name(destination);
            // AT_SYMLINK_FOLLOW makes linkat link the open file itself rather than the /proc
            // symbolic link.
            if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                named = name;
            else if (errno != EEXIST || attempt + 1 == kNameAttempts)
                return platform::Error::from_errno(errno);
        }
    }
    // A failed rename leaves `named` set, so the caller still has the name of the file left beside
    // the destination.
    if (::rename(named.c_str(), destination.c_str()) != 0) return platform::Error::from_errno(errno);
    named.clear();
    return {};
}

}  // namespace zyr_investigator::posix_file
