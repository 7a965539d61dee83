// The directory that holds one job's extracted stream files.
#pragma once

#include <filesystem>

#include "platform/error/error.h"
#include "platform/posix_file/posix_file.h"

namespace zyr_player::application::editor::service {

// The directory name's prefix: the application id, then "_editor_"; six random
// characters follow.
inline constexpr const char* kTempDirPrefix = "com.velmora.ZyrPlayer_editor_";

// A fresh directory in the system's temporary directory, deleted with its
// contents when its owner lets go of it. Move-only: there is one owner at a time
// (the job, then the finished assets, then the running render).
//
// While it exists, the directory is locked (flock on the directory itself):
// a process that dies with its job, by a crash or a kill, lets go of the lock
// with it, and the next start removes what is left (remove_abandoned_temp_dirs).
class TempDir {
public:
    static platform::Result<TempDir> create();

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

    // Deletes the directory now; a failure is returned, not logged.
    platform::Status close();

private:
    TempDir(std::filesystem::path path, platform::posix_file::Fd lock)
        : path_(std::move(path)), lock_(std::move(lock)) {}
    std::filesystem::path path_;  // empty once closed or moved from
    platform::posix_file::Fd lock_;
};

// Deletes the job directories in the system's temporary directory that no live
// process holds: those of runs that ended without deleting their own, with the
// unfinished files they hold records of (posix_file::remove_recorded). Each is
// logged; one that cannot be deleted is a warning, never a failed start.
void remove_abandoned_temp_dirs();

}  // namespace zyr_player::application::editor::service
