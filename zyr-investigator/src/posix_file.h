// Plain POSIX file descriptors for the run-directory and report files: opened
// and written through interruptions by signals, closed when dropped.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/error/error.h"

namespace zyr_investigator::posix_file {

// Closes a descriptor when dropped.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        Fd dropped(std::exchange(fd_, other.release()));
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// open(2), tried again while a signal interrupts it; -1 with errno set on failure.
int open_retrying(const char* path, int flags, mode_t mode = 0);

// flock(2), tried again while a signal interrupts it; -1 with errno set on failure.
int flock_retrying(int fd, int operation);

// Writes all of `text`, going on after short writes and interruptions.
platform::Status write_all(int fd, std::string_view text);

// A new file in the folder of `destination`, to take its place once complete:
// unnamed where the file system has unnamed files (it vanishes with its
// descriptor), else a hidden ".NAME.XXXXXXXX.part", whose name goes to `named`.
platform::Result<Fd> open_beside(const std::filesystem::path& destination, std::filesystem::path& named);

// Puts the file of `fd` (from open_beside) in place of `destination`, replacing
// what is there in one step. An unnamed file is first linked under a hidden
// name, kept in `named` until the rename has taken it (so that a failure leaves
// nothing the caller cannot remove).
platform::Status put_in_place(int fd, std::filesystem::path& named, const std::filesystem::path& destination);

}  // namespace zyr_investigator::posix_file
