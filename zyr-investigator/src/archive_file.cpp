/*
 * Gives libzip a write-only source backed by a file descriptor that posix_file opened beside the
 * destination, then moves that file over the destination. create resolves the destination, checks
 * that it can be replaced and opens the file. The callback behind source answers the read-side
 * commands as for a new, empty archive and sends writes, seeks and tells straight to the
 * descriptor. failure_ keeps the first system error, while zip_error_ carries the libzip code back
 * through ZIP_SOURCE_ERROR. publish runs after libzip has finished, and the destructor always
 * passes the temporary name to posix_file::remove_named.
 */
#include "zyr-investigator/src/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::Status;

namespace zyr_investigator::archive_file {

namespace posix_file = platform::posix_file;

namespace {

// The end record of a ZIP file without entries.
constexpr std::string_view kEmptyArchive{"PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22};

}  // namespace

ArchiveFile::ArchiveFile(fs::path destination, fs::path record_folder, posix_file::Fd fd, fs::path named)
    : destination_(std::move(destination)),
      record_folder_(std::move(record_folder)),
      fd_(std::move(fd)),
      named_(std::move(named)) {
    // zip_error_ must be initialised before the callback can set it or copy it out with
    // zip_error_to_data.
    zip_error_init(&zip_error_);
}

ArchiveFile::~ArchiveFile() {
    // Runs whether or not publish was called, so an archive that failed or was abandoned also goes
    // through remove_named.
    posix_file::remove_named(named_, record_folder_);
    zip_error_fini(&zip_error_);
}

Result<std::unique_ptr<ArchiveFile>> ArchiveFile::create(const fs::path& destination, const fs::path& record_folder) {
    const fs::path resolved = posix_file::resolve_destination(destination);
    // Refused now rather than by the rename, after all the work.
    if (Status replaceable = posix_file::check_replaceable(resolved); !replaceable)
        return std::move(replaceable).error();
    fs::path named;
    auto fd = posix_file::open_beside(resolved, named, [&]() -> Result<fs::path> { return record_folder; });
    if (!fd) return std::move(fd).error();
    // The constructor is private, so std::make_unique cannot reach it and new is used here.
    return std::unique_ptr<ArchiveFile>(
        new ArchiveFile(resolved, record_folder, std::move(fd).value(), std::move(named)));
}

zip_source_t* ArchiveFile::source() {
    zip_error_t error;
    zip_error_init(&error);
    // The local error is discarded, so a null return is the only sign of failure the caller gets.
    zip_source_t* source = zip_source_function_create(callback, this, &error);
    zip_error_fini(&error);
    return source;
}

zip_int64_t ArchiveFile::fail(int zip_code, int errnum) {
    // Only the first errno becomes failure_; later failures overwrite just zip_error_, which
    // libzip reads back through ZIP_SOURCE_ERROR.
    if (!failure_) failure_ = Error::from_errno(errnum);
    zip_error_set(&zip_error_, zip_code, errnum);
    // Returns -1 so that callback branches can return fail(...) directly.
    return -1;
}

zip_int64_t ArchiveFile::callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<ArchiveFile*>(state);
    const int fd = self->fd_.get();
    switch (command) {
        // The archive is always new: there is nothing to read back.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_READ:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
        case ZIP_SOURCE_FREE: return 0;
        // Reports a size of 0 with only the size marked valid, so libzip sees an empty archive.
        case ZIP_SOURCE_STAT: {
            auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->zip_error_);
            if (!st) return -1;
            zip_stat_init(st);
            st->valid = ZIP_STAT_SIZE;
            st->size = 0;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->zip_error_, data, length);
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // Both begin and rollback empty and rewind the file, so a rolled-back attempt leaves
            // nothing for the next write to land after.
            if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) return self->fail(ZIP_ER_WRITE, errno);
            return 0;
        case ZIP_SOURCE_WRITE: {
            const Status written = posix_file::write_all(fd, std::string_view(static_cast<const char*>(data), length));
            if (!written) {
                if (!self->failure_) self->failure_ = written.error();
                // The system error is already kept in failure_, so libzip gets 0 in place of an
                // errno.
                zip_error_set(&self->zip_error_, ZIP_ER_WRITE, 0);
                return -1;
            }
            // A successful write_all means the whole buffer was taken, so the full length is
            // reported.
            return static_cast<zip_int64_t>(length);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &self->zip_error_);
            if (!args) return -1;
            if (::lseek(fd, args->offset, args->whence) < 0) return self->fail(ZIP_ER_SEEK, errno);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at < 0) return self->fail(ZIP_ER_TELL, errno);
            return at;
        }
        case ZIP_SOURCE_COMMIT_WRITE:
            // On disk before it gets the destination's name: a crash right after
            // the rename must not leave an empty file where the old one was.
            if (::fsync(fd) != 0) return self->fail(ZIP_ER_WRITE, errno);
            return 0;
        // Only recorded here; publish reads the flag and writes the empty end record itself.
        case ZIP_SOURCE_REMOVE: self->removed_ = true; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                                  ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                                  ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
        default: zip_error_set(&self->zip_error_, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

Status ArchiveFile::publish() {
    const int fd = fd_.get();
    // The file may hold partial output, so it is truncated and rewritten as kEmptyArchive, then
    // synced for the same reason as in COMMIT_WRITE.
    if (removed_) {
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) return Error::from_errno(errno);
        if (Status written = posix_file::write_all(fd, kEmptyArchive); !written) return written;
        if (::fsync(fd) != 0) return Error::from_errno(errno);
    }
    // The rename happens only here; until then the destination is untouched.
    return posix_file::put_in_place(fd, named_, destination_, [this]() -> Result<fs::path> { return record_folder_; });
}

}  // namespace zyr_investigator::archive_file
