// Directories reached and changed through descriptors, never through a
// symbolic link: what a link in a directory's place leads to belongs to
// someone else, and nothing is created, listed or deleted in it.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/posix_file/posix_file.h"

namespace platform::posix_file {

// The directory at `path` (relative to the directory of `at`), held for
// *at() calls and list_names (O_PATH: a directory this user may change but not
// read is held as well). A symbolic link there is not followed: the open
// fails with ENOTDIR, as for a file (is_symlink_at tells them apart). -1 with
// errno set on failure.
Fd open_directory(const std::filesystem::path& path, int at = AT_FDCWD);

// Whether `path` (relative to the directory of `at`) is itself a symbolic link.
bool is_symlink_at(const std::filesystem::path& path, int at = AT_FDCWD);

// Every name in the directory of `dir` but "." and "..", in the system's order.
// The descriptor stays open and keeps its place.
platform::Result<std::vector<std::string>> list_names(int dir);

// A path that leads into the directory of `fd` through the descriptor itself,
// for what takes only a path (a library, a child process): "/proc/self/fd/<n>".
// Whatever has taken the directory's old name since it was opened (a symbolic
// link to someone else's folder), the path still leads into the directory held.
std::filesystem::path path_through(int fd);

// The same for a child of this process, which has no such descriptor of its own
// and reaches this one's: "/proc/<this process's id>/fd/<n>". The child must run
// as this process's user.
std::filesystem::path path_through_for_child(int fd);

// Opens `name` in the directory of `dir` (O_CLOEXEC and O_NOFOLLOW added: a
// symbolic link at `name` fails with ELOOP). -1 with errno set on failure.
Fd open_at(int dir, const std::string& name, int flags, mode_t mode = 0);

// Removes the directory `name` in the directory of `parent` with everything
// below it (as remove_tree), but only while it is still the directory of
// `held` (a descriptor opened, and claimed, before): one that took its place
// meanwhile, or a link there, stays, and is an error. Nothing at the name is no error.
platform::Status remove_held_tree(int parent, const std::string& name, int held);

// Removes `name` in the directory of `dir` with everything below it. A link is
// removed itself, never what it leads to, and a directory is entered only
// through a descriptor of its own, so a link swapped in meanwhile is never
// gone through. Nothing there is no error. The first failure ends it, with the
// system's cause.
platform::Status remove_tree(int dir, const std::string& name);

}  // namespace platform::posix_file
