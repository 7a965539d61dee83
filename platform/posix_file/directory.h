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

// Removes `name` in the directory of `dir` with everything below it. A link is
// removed itself, never what it leads to, and a directory is entered only
// through a descriptor of its own, so a link swapped in meanwhile is never
// gone through. Nothing there is no error. The first failure ends it, with the
// system's cause.
platform::Status remove_tree(int dir, const std::string& name);

}  // namespace platform::posix_file
