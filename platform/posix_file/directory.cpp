/*
 * Directory helpers that work through descriptors and *at() calls, adding O_NOFOLLOW and O_CLOEXEC
 * and retrying opens interrupted by a signal. remove_tree checks the name without following a
 * link, enters a directory only through a descriptor of its own, lists it through yet another
 * descriptor, removes each entry recursively, then the directory itself. remove_held_tree first
 * compares the directory found at the name with one held earlier and proceeds only when device and
 * inode match. ENOENT at any removal counts as success; any other failure returns the system's
 * errno.
 */
#include "platform/posix_file/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::posix_file {

namespace fs = std::filesystem;

Fd open_directory(const fs::path& path, int at) {
    int fd;
    do {
        // O_PATH yields a descriptor good for fstat and *at() calls but not for reading entries;
        // list_names reopens "." through it to read.
        fd = ::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return Fd(fd);
}

bool is_symlink_at(const fs::path& path, int at) {
    struct stat st {};
    return ::fstatat(at, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Valid only inside this process, since the path names this process's own descriptor table.
fs::path path_through(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

fs::path path_through_for_child(int fd) { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd); }

Fd open_at(int dir, const std::string& name, int flags, mode_t mode) {
    int fd;
    do {
        // O_NOFOLLOW is added to whatever the caller passes, so a link at the name fails the open
        // rather than being followed.
        fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return Fd(fd);
}

platform::Result<std::vector<std::string>> list_names(int dir) {
    // A descriptor of its own: closedir closes it, and the caller's keeps its offset.
    const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return platform::Error::from_errno(errno);
    DIR* stream = ::fdopendir(own);
    if (!stream) {
        const int failed = errno;
        ::close(own);
        return platform::Error::from_errno(failed);
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; errno, cleared here, is the only
        // way to tell the two apart.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        // Skipping "." and ".." keeps the recursion from entering the directory itself or its
        // parent.
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Taken before closedir, which may set errno itself.
    const int failed = errno;
    ::closedir(stream);
    if (failed != 0) return platform::Error::from_errno(failed);
    return names;
}

platform::Status remove_held_tree(int parent, const std::string& name, int held) {
    Fd inner = open_directory(name, parent);
    // open_directory reports a link as ENOTDIR, like a plain file, so is_symlink_at is asked to
    // give the link its own message.
    if (inner.get() < 0) {
        if (errno == ENOENT) return {};
        if (is_symlink_at(name, parent)) return platform::Error("it is a symbolic link, which is never followed");
        return platform::Error::from_errno(errno);
    }
    struct stat there {};
    struct stat claimed {};
    if (::fstat(inner.get(), &there) != 0 || ::fstat(held, &claimed) != 0) return platform::Error::from_errno(errno);
    // Same device and inode means the directory at the name is the one held; anything put there
    // after the claim differs in at least one.
    if (there.st_dev != claimed.st_dev || there.st_ino != claimed.st_ino)
        return platform::Error("another directory has taken its place");
    platform::Result<std::vector<std::string>> names = list_names(inner.get());
    if (!names) return std::move(names).error();
    for (const std::string& entry : *names)
        if (platform::Status removed = remove_tree(inner.get(), entry); !removed) return removed;
    // Only an empty directory goes: a link put at the name meanwhile fails with ENOTDIR and stays.
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
    return platform::Error::from_errno(errno);
}

platform::Status remove_tree(int dir, const std::string& name) {
    struct stat st {};
    // Without following, a link is seen as a link, never a directory, and falls to the plain
    // unlinkat below, which removes only the link.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? platform::Status() : platform::Error::from_errno(errno);
    if (S_ISDIR(st.st_mode)) {
        Fd inner = open_directory(name, dir);
        // Swapped for something else since the look: only a directory is entered.
        if (inner.get() < 0 && errno != ENOTDIR) return platform::Error::from_errno(errno);
        if (inner.get() >= 0) {
            platform::Result<std::vector<std::string>> names = list_names(inner.get());
            if (!names) return std::move(names).error();
            for (const std::string& entry : *names)
                if (platform::Status removed = remove_tree(inner.get(), entry); !removed) return removed;
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return {};
            return platform::Error::from_errno(errno);
        }
    }
    // Files, links, and a directory that was swapped for a non-directory after the check (ENOTDIR
    // above) are all removed as a single entry.
    if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return {};
    return platform::Error::from_errno(errno);
}

}  // namespace platform::posix_file
