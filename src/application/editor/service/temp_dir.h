// The directory that holds one job's extracted stream files.
#pragma once

#include <filesystem>

#include "platform/error/error.h"

namespace zyr_player::application::editor::service {

// The directory name's prefix: the application id, then "_editor_"; six random
// characters follow.
inline constexpr const char* kTempDirPrefix = "com.velmora.ZyrPlayer_editor_";

// A fresh directory in the system's temporary directory, deleted with its
// contents when its owner lets go of it. Move-only: there is one owner at a time
// (the job, then the finished assets, then the running render).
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
    explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;  // empty once closed or moved from
};

}  // namespace zyr_player::application::editor::service
