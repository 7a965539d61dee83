// The files a render reads, as they were when the job first read them.
//
// GES fills what a source no longer holds with silence and a held picture, and
// the timeline's end is still reached: a recording cut short, emptied or
// replaced while the job works on it would pass as a clip of the whole stretch.
// Each file is noted before its asset is read, and the render compares every
// note with the file before its output takes the destination's place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/error.h"

namespace zyr_player::application::editor::service {

struct SourceFile {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
};

// The file at a "file://" URI as it is now, following links as a reader does;
// none for a URI without a local path or a file that cannot be looked at
// (reading it fails on its own).
std::optional<SourceFile> note_source(const std::string& uri);

// An error naming the first file that is no longer as noted: another file
// under its name, another size, written since, or gone.
platform::Status check_unchanged(const std::vector<SourceFile>& sources);

}  // namespace zyr_player::application::editor::service
