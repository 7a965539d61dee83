#include "zyr-investigator/src/report_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/display.h"
#include "platform/log/log.h"
#include "zyr-investigator/src/posix_file.h"

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::Status;

namespace zyr_investigator::report_archive {

namespace {

constexpr const char* kTarget = "zyr_investigator::proc_dir";
constexpr zip_uint32_t kFileMode = 0100644;
constexpr zip_uint32_t kDirMode = 040755;

std::string quoted(const fs::path& path) { return platform::display::quoted(path.string()); }

Error zip_error_of(zip_t* archive) { return Error(zip_strerror(archive)); }

// A file entry's data, read from the file while libzip writes the archive, so
// no file is ever held in memory whole. The first failure is kept with its
// context for the caller.
struct FileSource {
    fs::path path;
    zip_uint64_t size = 0;
    int fd = -1;
    zip_error_t zip_error{};
    std::optional<Error> failure;
    bool* any_open = nullptr;
    const FileSource** current = nullptr;

    ~FileSource() {
        if (fd >= 0) ::close(fd);
        zip_error_fini(&zip_error);
    }

    zip_int64_t fail(Error error, int zip_code, int errnum) {
        if (!failure) failure = std::move(error);
        zip_error_set(&zip_error, zip_code, errnum);
        return -1;
    }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<FileSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                self->fd = posix_file::open_retrying(self->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                if (self->fd < 0) {
                    const int errnum = errno;
                    return self->fail(Error::from_errno(errnum).context("Cannot open file '" + self->path.string() +
                                                                       "' to add it to the archive."),
                                      ZIP_ER_OPEN, errnum);
                }
                *self->current = self;
                return 0;
            case ZIP_SOURCE_READ: {
                ssize_t n;
                do {
                    n = ::read(self->fd, data, length);
                } while (n < 0 && errno == EINTR);
                if (n < 0) {
                    const int errnum = errno;
                    return self->fail(Error::from_errno(errnum).context("Cannot read from file '" +
                                                                       self->path.string() +
                                                                       "' to add it to the archive."),
                                      ZIP_ER_READ, errnum);
                }
                return n;
            }
            case ZIP_SOURCE_CLOSE:
                if (self->fd >= 0) ::close(self->fd);
                self->fd = -1;
                if (*self->current == self) *self->current = nullptr;
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                // The size seen by the walk only decides whether 64-bit fields are
                // needed; the entry records what was actually read.
                st->valid = ZIP_STAT_SIZE;
                st->size = self->size;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->zip_error, data, length);
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&self->zip_error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

class ArchiveWriter {
public:
    ArchiveWriter(zip_t* zip, DosTime mtime) : zip_(zip), mtime_(mtime) {}
    ~ArchiveWriter() {
        if (zip_) zip_discard(zip_);
    }

    // Walks one listed directory; answers whether every file of it was added.
    Result<bool> add_tree(const fs::path& root) {
        complete_ = true;
        const fs::path base = root.parent_path().parent_path().parent_path();
        struct stat st {};
        if (::lstat(root.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
        if (Status added = add_entry(root, base, st); !added) return std::move(added).error();
        return complete_;
    }

    Status finish(const fs::path& archive) {
        zip_t* zip = std::exchange(zip_, nullptr);
        if (zip_close(zip) == 0) return {};
        Error error = zip_error_of(zip);
        zip_discard(zip);
        for (const FileSource& source : sources_) {
            if (source.failure) return *source.failure;
        }
        if (current_) return std::move(error).context("Cannot write file buffer '" + current_->path.string() +
                                                      "' to the archive.");
        return std::move(error).context("Cannot finish archive '" + archive.string() + "'");
    }

private:
    Status add_entry(const fs::path& path, const fs::path& base, const struct stat& st) {
        if (S_ISREG(st.st_mode)) return add_file(path, path.lexically_relative(base).generic_string(), st);
        if (!S_ISDIR(st.st_mode)) return {};  // links, sockets, fifos: no file data to keep
        const std::string name = path.lexically_relative(base).generic_string();
        if (!name.empty() && name != ".") {
            if (Status added = add_dir(path, name); !added) return added;
        }
        std::vector<std::string> children;
        if (!list(path, children)) {
            complete_ = false;
            return {};
        }
        for (const std::string& child : children) {
            const fs::path child_path = path / child;
            struct stat child_st {};
            if (::lstat(child_path.c_str(), &child_st) != 0) {
                complete_ = false;  // vanished meanwhile
                continue;
            }
            if (Status added = add_entry(child_path, base, child_st); !added) return added;
        }
        return {};
    }

    // Reads a directory's names in the file system's order and closes it again,
    // so deep trees never hold more than one directory open.
    static bool list(const fs::path& dir, std::vector<std::string>& names) {
        DIR* handle = ::opendir(dir.c_str());
        if (!handle) return false;
        bool ok = true;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(handle);
            if (!entry) {
                ok = errno == 0;
                break;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(handle);
        return ok;
    }

    Status add_file(const fs::path& path, const std::string& name, const struct stat& st) {
        ZLOG_TRACE(kTarget, "adding file " + quoted(path) + " as " + platform::display::quoted(name) + " ...");
        FileSource& source = sources_.emplace_back();
        source.path = path;
        source.size = static_cast<zip_uint64_t>(st.st_size);
        source.current = &current_;
        zip_error_init(&source.zip_error);
        zip_source_t* data = zip_source_function(zip_, FileSource::callback, &source);
        if (!data) return zip_error_of(zip_).context("Cannot add file '" + name + "' to archive");
        const zip_int64_t index = zip_file_add(zip_, name.c_str(), data, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(data);
            return zip_error_of(zip_).context("Cannot add file '" + name + "' to archive");
        }
        if (!set_fields(index, kFileMode) ||
            zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_BZIP2, 0) != 0)
            return zip_error_of(zip_).context("Cannot add file '" + name + "' to archive");
        return {};
    }

    Status add_dir(const fs::path& path, const std::string& name) {
        ZLOG_TRACE(kTarget, "adding dir " + quoted(path) + " as " + platform::display::quoted(name) + " ...");
        const zip_int64_t index = zip_dir_add(zip_, name.c_str(), ZIP_FL_ENC_GUESS);
        if (index < 0 || !set_fields(index, kDirMode))
            return zip_error_of(zip_).context("Cannot add directory '" + name + "' to the archive");
        return {};
    }

    bool set_fields(zip_int64_t index, zip_uint32_t mode) {
        const auto i = static_cast<zip_uint64_t>(index);
        return zip_file_set_dostime(zip_, i, mtime_.time, mtime_.date, 0) == 0 &&
               zip_file_set_external_attributes(zip_, i, 0, ZIP_OPSYS_UNIX, mode << 16) == 0;
    }

    zip_t* zip_;
    DosTime mtime_;
    // Sources stay put until zip_close() has read them all.
    std::deque<FileSource> sources_;
    const FileSource* current_ = nullptr;
    bool complete_ = true;
};

}  // namespace

DosTime dos_time(std::time_t utc) {
    std::tm tm{};
    if (!gmtime_r(&utc, &tm) || tm.tm_year < 80 || tm.tm_year > 207) return {0, (1 << 5) | 1};
    return {static_cast<unsigned short>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)),
            static_cast<unsigned short>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday)};
}

Result<std::vector<bool>> archive_dirs(const std::vector<fs::path>& dirs, const fs::path& archive) {
    if (dirs.empty()) return Error("Cannot archive empty list of directories");

    // libzip writes nothing before zip_close(): create the file now, so a
    // destination that cannot be written fails before any walking.
    const std::string create_context = "Cannot create archive '" + archive.string() + "'";
    const int fd = posix_file::open_retrying(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Error::from_errno(errno).context(create_context);
    ::close(fd);
    int zip_code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zip_code);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, zip_code);
        Error cause(zip_error_strerror(&error));
        zip_error_fini(&error);
        return std::move(cause).context(create_context);
    }

    ArchiveWriter writer(zip, dos_time(std::time(nullptr)));
    std::vector<bool> complete;
    for (const fs::path& dir : dirs) {
        Result<bool> added = writer.add_tree(dir);
        if (!added) return std::move(added).error();
        complete.push_back(*added);
    }
    if (Status finished = writer.finish(archive); !finished) return std::move(finished).error();
    return complete;
}

}  // namespace zyr_investigator::report_archive
