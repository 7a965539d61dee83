// ZIP archives of run directories.
#pragma once

#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/error/error.h"

namespace zyr_investigator::report_archive {

// Writes one archive of `dirs`: each walked in turn, every directory an entry
// of its own (stored, name ending in "/") before its contents, every regular
// file an entry compressed with bzip2, named relative to the directory three
// levels above the listed one. Symbolic links are never followed. All entries
// carry the UTC time at which the archive was started. A file or directory that
// cannot be read is left out with a Warn record naming it.
//
// The archive takes the place of `archive` (a link there is followed) only once
// it is complete; until then, and after a failure, what was there stays. A
// hidden name the archive's file has meanwhile is recorded in `record_folder`
// (the current run directory), whose sweep removes it should this process die.
//
// The answer says, for each listed directory, whether every one of its files
// went into the archive (nothing unreadable, nothing vanished, the directory
// itself not a link).
platform::Result<std::vector<bool>> archive_dirs(const std::vector<std::filesystem::path>& dirs,
                                                 const std::filesystem::path& archive,
                                                 const std::filesystem::path& record_folder);

// An MS-DOS date and time of a UTC time; 1980-01-01 00:00:00 outside the range.
struct DosTime {
    unsigned short time;
    unsigned short date;
};
DosTime dos_time(std::time_t utc);

}  // namespace zyr_investigator::report_archive
