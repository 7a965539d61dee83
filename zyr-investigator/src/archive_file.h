// The file a report archive is written into.
//
// It has no name until the archive is complete (a hidden one where the file
// system cannot make unnamed files); then it replaces the destination in one
// rename. An archive that fails (a full disk, a file that cannot be read)
// leaves whatever was at the destination untouched and no temporary file
// behind; a process killed while writing leaves a hidden name at most, which
// is written down in the record folder for the sweep of a later start.
#pragma once

#include <zip.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/error/error.h"
#include "platform/posix_file/posix_file.h"

namespace zyr_investigator::archive_file {

class ArchiveFile {
public:
    // An unnamed file beside the resolved `destination`; a hidden name it gets
    // is recorded in `record_folder` (platform::posix_file::open_beside). Errors are the
    // system's own; the caller adds what was being done.
    static platform::Result<std::unique_ptr<ArchiveFile>> create(const std::filesystem::path& destination,
                                                                 const std::filesystem::path& record_folder);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // A libzip source that writes into the file, for zip_open_from_source. It
    // refers to this object, which must outlive the archive.
    zip_source_t* source();
    // The first system error of a write, if there was one.
    const std::optional<platform::Error>& failure() const { return failure_; }
    // Puts the complete file in place of the destination.
    platform::Status publish();

private:
    ArchiveFile(std::filesystem::path destination, std::filesystem::path record_folder, platform::posix_file::Fd fd,
                std::filesystem::path named);
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t fail(int zip_code, int errnum);

    std::filesystem::path destination_;
    std::filesystem::path record_folder_;
    platform::posix_file::Fd fd_;
    // The temporary name while the file has one, removed again unless published.
    std::filesystem::path named_;
    zip_error_t zip_error_{};
    std::optional<platform::Error> failure_;
    // libzip removes an archive left without entries; an empty archive is still written.
    bool removed_ = false;
};

}  // namespace zyr_investigator::archive_file
