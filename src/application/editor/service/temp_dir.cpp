#include "src/application/editor/service/temp_dir.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/log/log.h"
#include "platform/posix_file/directory.h"

namespace zyr_player::application::editor::service {

namespace fs = std::filesystem;
using platform::posix_file::Fd;
using platform::posix_file::flock_retrying;
using platform::posix_file::open_retrying;

namespace {

constexpr const char* kTarget = "zyr_player::application::editor::service";
constexpr int kCreateAttempts = 10;

// The directory itself, never what a link in its place points to.
Fd open_dir(const fs::path& path) {
    return Fd(open_retrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool same_file(int fd, const fs::path& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// The folder that holds the job directories, as the environment names it (a
// link there is the user's own choice of temporary folder).
Fd open_parent(const fs::path& path) {
    return Fd(open_retrying(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Removes the job directory at `path` that `lock` holds, through a descriptor of
// its folder: neither a link in its place nor one in it is gone through.
platform::Status remove_held(const fs::path& path, const Fd& lock) {
    Fd parent = open_parent(path);
    if (parent.get() < 0) return platform::Error::from_errno(errno);
    return platform::posix_file::remove_held_tree(parent.get(), path.filename(), lock.get());
}

bool is_job_dir_name(const std::string& name) {
    const std::string prefix = kTempDirPrefix;
    return name.size() == prefix.size() + 6 && name.starts_with(prefix);
}

}  // namespace

platform::Result<TempDir> TempDir::create() {
    for (int attempt = 0;; ++attempt) {
        GError* error = nullptr;
        gchar* made = g_dir_make_tmp((std::string(kTempDirPrefix) + "XXXXXX").c_str(), &error);
        if (!made) {
            platform::Error e(error->message);
            g_error_free(error);
            return e;
        }
        const fs::path path(made);
        g_free(made);
        Fd lock = open_dir(path);
        if (lock.get() < 0) return platform::Error::from_errno(errno).context("Cannot open '" + path.string() + "'");
        // Another start sweeping between the creation and the lock may have taken
        // this directory for an abandoned one: then it is gone, or going.
        if (flock_retrying(lock.get(), LOCK_EX | LOCK_NB) == 0 && same_file(lock.get(), path))
            return TempDir(path, std::move(lock));
        if (attempt + 1 == kCreateAttempts)
            return platform::Error("Another process keeps taking the new directory")
                .context("Cannot lock '" + path.string() + "'");
    }
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        if (auto closed = close(); !closed)
            ZLOG_WARN(kTarget, "Failed to close temporary directory: " + closed.error().joined());
        path_ = std::exchange(other.path_, {});
        lock_ = std::move(other.lock_);
    }
    return *this;
}

TempDir::~TempDir() {
    if (auto closed = close(); !closed)
        ZLOG_WARN(kTarget, "Failed to close temporary directory: " + closed.error().joined());
}

platform::Status TempDir::close() {
    if (path_.empty()) return {};
    const fs::path path = std::exchange(path_, {});
    // Deleted while still held, so no sweep of another start races the deletion.
    platform::Status removed = remove_held(path, lock_);
    lock_ = Fd();
    return std::move(removed).context("Cannot delete '" + path.string() + "'");
}

void remove_abandoned_temp_dirs() {
    const fs::path tmp = g_get_tmp_dir();
    std::error_code ec;
    fs::directory_iterator it(tmp, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path path = it->path();
        if (!is_job_dir_name(path.filename().string())) continue;
        struct stat st {};
        // Only our own directories: another user's jobs are theirs to clean.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        Fd lock = open_dir(path);
        // Held by a live job, or not ours to open: left alone.
        if (lock.get() < 0 || flock_retrying(lock.get(), LOCK_EX | LOCK_NB) != 0 || !same_file(lock.get(), path))
            continue;
        // A render killed while its file had a hidden name beside the destination left a record of it here.
        for (const fs::path& file : platform::posix_file::remove_recorded(path))
            ZLOG_INFO(kTarget, "Deleted unfinished file '" + file.string() + "' of an abandoned job");
        if (platform::Status removed = remove_held(path, lock); !removed)
            ZLOG_WARN(kTarget, "Cannot delete abandoned temporary directory '" + path.string() +
                                   "': " + removed.error().joined());
        else
            ZLOG_INFO(kTarget, "Deleted abandoned temporary directory '" + path.string() + "'");
    }
}

}  // namespace zyr_player::application::editor::service
