// Plain POSIX file descriptors for the run-directory and report files: opened
// and written through interruptions by signals, closed when dropped.
#pragma once

#include <sys/types.h>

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

}  // namespace zyr_investigator::posix_file
