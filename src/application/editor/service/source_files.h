// The files a render reads, as they were when the job first read them.
//
// GES fills what a source no longer holds with silence and a held picture, and
// the timeline's end is still reached: a recording cut short, emptied or
// replaced while the job works on it would pass as a clip of the whole stretch.
// Each file is noted before the job first reads it (the extraction, or the
// asset of a file extracted from it), and the render compares every note with
// the file before it starts and before its output takes the destination's place.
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

// The local path of a "file://" URI, to name the file to the user; the URI
// itself when it has none.
std::string display_path(const std::string& uri);

// An error naming the first file that is no longer as noted: another file
// under its name, another size, written since, or gone.
platform::Status check_unchanged(const std::vector<SourceFile>& sources);

}  // namespace zyr_player::application::editor::service
