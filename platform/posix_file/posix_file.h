// Plain POSIX file descriptors, opened and written through interruptions by
// signals and closed when dropped, and the files written beside a destination
// that take its place in one rename once complete (a render, a report archive).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/error.h"

namespace platform::posix_file {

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

// The path a write to `destination` lands on: relative to the working
// directory, with every symbolic link resolved, including a final one that
// points nowhere yet.
std::filesystem::path resolve_destination(const std::filesystem::path& destination);

// Refuses a `resolved` destination that is a folder, an existing file that
// this user may not write (a rename would replace it all the same, the folder
// being writable), or a name longer than a folder takes. The error is the
// system's own.
platform::Status check_replaceable(const std::filesystem::path& resolved);

// Where the hidden name of a file beside its destination is written down
// while the file has it: a folder that a later start clears when this process
// dies (a job folder, a run directory), and whose sweep then removes the file
// too (remove_recorded). Asked for only when a name is needed.
using RecordFolder = std::function<platform::Result<std::filesystem::path>()>;

// A new file in the folder of `destination`, to take its place once complete:
// unnamed where the file system has unnamed files (it vanishes with its
// descriptor), else a hidden ".NAME.XXXXXXXX.part", whose name goes to `named`
// and into a record in `record_folder`.
platform::Result<Fd> open_beside(const std::filesystem::path& destination, std::filesystem::path& named,
                                 const RecordFolder& record_folder);

// Puts the file of `fd` (from open_beside) in place of `destination`, replacing
// what is there in one step with the permission bits (read, write, execute)
// of the file it replaces, and syncs the folder so that the new name
// survives a power cut. An unnamed file is first linked under a hidden name
// (recorded as open_beside records one), kept in `named` until the rename has
// taken it, so that a failure leaves nothing the caller cannot remove.
platform::Status put_in_place(int fd, std::filesystem::path& named, const std::filesystem::path& destination,
                              const RecordFolder& record_folder);

// Removes the file at `named` (from open_beside or put_in_place) and its
// record; `named` becomes empty. Nothing happens for an empty `named`.
void remove_named(std::filesystem::path& named, const std::filesystem::path& record_folder);

// The sweep of a folder whose process died: removes every file recorded in
// it that still is a hidden ".NAME.XXXXXXXX.part" of this user (never a link),
// then the records. Answers the files removed. A record that names anything
// else (changed by hand, or a file renamed meanwhile), or holds a NUL or
// another control character, only loses its record.
std::vector<std::filesystem::path> remove_recorded(const std::filesystem::path& record_folder);

}  // namespace platform::posix_file
