#include "zyr-investigator/src/report_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <string>

#include "platform/display/display.h"
#include "platform/log/log.h"
#include "platform/posix_file/posix_file.h"
#include "zyr-investigator/src/archive_file.h"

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

// A file or directory that cannot be read does not cost the user the rest of
// the report: it stays out, its run is kept, and the log says which it was.
void leave_out(const fs::path& path, int errnum) {
    ZLOG_WARN(kTarget, "Left " + quoted(path) + " out of the archive: " + Error::from_errno(errnum).joined());
}

// Opened as the walk and libzip open files: never blocking (a FIFO put in
// place of a file) and never following a link.
int open_for_reading(const fs::path& path) {
    const int fd =
        platform::posix_file::open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A file entry's data, read from the file while libzip writes the archive, so
// no file is ever held in memory whole. A file that went away or cannot be
// read by then ends its entry where it stands and makes its run incomplete.
struct FileSource {
    fs::path path;
    zip_uint64_t size = 0;
    int fd = -1;
    zip_error_t zip_error{};
    std::vector<bool>* complete = nullptr;
    size_t listed_index = 0;
    const FileSource** current = nullptr;

    ~FileSource() {
        if (fd >= 0) ::close(fd);
        zip_error_fini(&zip_error);
    }

    zip_int64_t cut_short(int errnum) {
        leave_out(path, errnum);
        (*complete)[listed_index] = false;
        if (fd >= 0) ::close(fd);
        fd = -1;
        return 0;
    }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<FileSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                *self->current = self;
                self->fd = open_for_reading(self->path);
                if (self->fd < 0) self->cut_short(errno);
                return 0;
            case ZIP_SOURCE_READ: {
                if (self->fd < 0) return 0;
                ssize_t n;
                do {
                    n = ::read(self->fd, data, length);
                } while (n < 0 && errno == EINTR);
                if (n < 0) return self->cut_short(errno);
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
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->zip_error, data, length);
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: zip_error_set(&self->zip_error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

class ArchiveWriter {
public:
    ArchiveWriter(zip_t* zip, DosTime mtime) : zip_(zip), mtime_(mtime) {}
    ~ArchiveWriter() {
        if (zip_) zip_discard(zip_);
    }

    // Walks one listed directory; its flag in complete() says whether every
    // file of it went into the archive.
    Status add_tree(const fs::path& root) {
        complete_.push_back(true);
        const fs::path base = root.parent_path().parent_path().parent_path();
        struct stat st {};
        if (::lstat(root.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
            complete_.back() = false;
            return {};
        }
        return add_entry(root, base, st);
    }

    // Writes the archive into `file`, whose write errors come before libzip's own.
    Status finish(const fs::path& archive, const archive_file::ArchiveFile& file) {
        zip_t* zip = std::exchange(zip_, nullptr);
        if (zip_close(zip) == 0) return {};
        Error error = file.failure() ? *file.failure() : zip_error_of(zip);
        zip_discard(zip);
        if (current_)
            return std::move(error).context("Cannot write file buffer '" + current_->path.string() +
                                            "' to the archive.");
        return std::move(error).context("Cannot finish archive '" + archive.string() + "'");
    }

    const std::vector<bool>& complete() const { return complete_; }

private:
    Status add_entry(const fs::path& path, const fs::path& base, const struct stat& st) {
        if (S_ISREG(st.st_mode)) return add_file(path, path.lexically_relative(base).generic_string(), st);
        if (!S_ISDIR(st.st_mode)) return {};  // links, sockets, fifos: no file data to keep
        // Listed first: a directory that cannot be read leaves no empty entry behind.
        std::vector<std::string> children;
        if (const int errnum = list(path, children); errnum != 0) {
            leave_out(path, errnum);
            complete_.back() = false;
            return {};
        }
        const std::string name = path.lexically_relative(base).generic_string();
        if (!name.empty() && name != ".") {
            if (Status added = add_dir(path, name); !added) return added;
        }
        for (const std::string& child : children) {
            const fs::path child_path = path / child;
            struct stat child_st {};
            if (::lstat(child_path.c_str(), &child_st) != 0) {
                leave_out(child_path, errno);  // vanished meanwhile
                complete_.back() = false;
                continue;
            }
            if (Status added = add_entry(child_path, base, child_st); !added) return added;
        }
        return {};
    }

    // Reads a directory's names in the file system's order and closes it again,
    // so deep trees never hold more than one directory open. Answers 0 or the
    // system error.
    static int list(const fs::path& dir, std::vector<std::string>& names) {
        DIR* handle = ::opendir(dir.c_str());
        if (!handle) return errno;
        int errnum = 0;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(handle);
            if (!entry) {
                errnum = errno;
                break;
            }
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(handle);
        return errnum;
    }

    Status add_file(const fs::path& path, const std::string& name, const struct stat& st) {
        // Tried now, so that a file the user cannot read gets no entry at all.
        if (const int fd = open_for_reading(path); fd >= 0) {
            ::close(fd);
        } else {
            leave_out(path, errno);
            complete_.back() = false;
            return {};
        }
        ZLOG_TRACE(kTarget, "adding file " + quoted(path) + " as " + platform::display::quoted(name) + " ...");
        FileSource& source = sources_.emplace_back();
        source.path = path;
        source.size = static_cast<zip_uint64_t>(st.st_size);
        source.current = &current_;
        source.complete = &complete_;
        source.listed_index = complete_.size() - 1;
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
    std::vector<bool> complete_;
};

}  // namespace

DosTime dos_time(std::time_t utc) {
    std::tm tm{};
    if (!gmtime_r(&utc, &tm) || tm.tm_year < 80 || tm.tm_year > 207) return {0, (1 << 5) | 1};
    return {static_cast<unsigned short>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2)),
            static_cast<unsigned short>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday)};
}

Result<std::vector<bool>> archive_dirs(const std::vector<fs::path>& dirs, const fs::path& archive,
                                       const fs::path& record_folder) {
    if (dirs.empty()) return Error("Cannot archive empty list of directories");

    // libzip writes nothing before zip_close(): the file is made now, so a
    // destination that cannot be written fails before any walking.
    const std::string create_context = "Cannot create archive '" + archive.string() + "'";
    Result<std::unique_ptr<archive_file::ArchiveFile>> file = archive_file::ArchiveFile::create(archive, record_folder);
    if (!file) return std::move(file).error().context(create_context);
    zip_source_t* source = (*file)->source();
    if (!source) return Error("Cannot make the archive's output").context(create_context);
    zip_error_t open_error;
    zip_error_init(&open_error);
    zip_t* zip = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    if (!zip) {
        Error cause(zip_error_strerror(&open_error));
        zip_error_fini(&open_error);
        zip_source_free(source);
        return std::move(cause).context(create_context);
    }
    zip_error_fini(&open_error);

    ArchiveWriter writer(zip, dos_time(std::time(nullptr)));
    for (const fs::path& dir : dirs) {
        if (Status added = writer.add_tree(dir); !added) return std::move(added).error();
    }
    if (Status finished = writer.finish(archive, **file); !finished) return std::move(finished).error();
    if (Status published = (*file)->publish(); !published)
        return std::move(published).error().context("Cannot finish archive '" + archive.string() + "'");
    return writer.complete();
}

}  // namespace zyr_investigator::report_archive
