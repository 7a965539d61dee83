#include "platform/posix_file/posix_file.h"

#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace platform::posix_file {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;
constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kRecordPrefix = "beside_";
constexpr size_t kSuffixLength = 8;

std::string random_suffix() {
    char suffix[16];
    g_snprintf(suffix, sizeof suffix, "%08x", g_random_int());
    return suffix;
}

// ".report.zip.1a2b3c4d.part": hidden, and never a name the user chose. The
// destination's name is cut short, by whole UTF-8 characters, where the whole
// would be longer than a folder takes a name: a destination it takes keeps working.
fs::path temporary_name(const fs::path& destination, const std::string& suffix) {
    std::string name = destination.filename().string();
    constexpr size_t room = NAME_MAX - (2 + kSuffixLength + kPartSuffix.size());
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 1 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return destination.parent_path() / ("." + name + "." + suffix + std::string(kPartSuffix));
}

// The random part of a temporary name, or "" for any other name.
std::string suffix_of(const std::string& name) {
    const size_t tail = 1 + kSuffixLength + kPartSuffix.size();
    // A dot, at least one character of the destination's name, then ".XXXXXXXX.part".
    if (name.size() < 2 + tail || name[0] != '.' || !name.ends_with(kPartSuffix)) return "";
    const size_t at = name.size() - tail;
    if (name[at] != '.') return "";
    const std::string suffix = name.substr(at + 1, kSuffixLength);
    for (char c : suffix)
        if (!g_ascii_isxdigit(c) || g_ascii_isupper(c)) return "";
    return suffix;
}

fs::path record_of(const fs::path& record_folder, const std::string& suffix) {
    return record_folder / (std::string(kRecordPrefix) + suffix);
}

// Writes down `name` in a new record: 0, or the errno of the failure (EEXIST
// when the suffix has a record already).
int write_record(const fs::path& record, const fs::path& name) {
    Fd fd(open_retrying(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno;
    if (write_all(fd.get(), name.string())) return 0;
    const int failed = errno;
    ::unlink(record.c_str());
    return failed ? failed : EIO;
}

// What a record says, if it is a plain file of a sensible size.
std::optional<std::string> read_record(const fs::path& record) {
    Fd fd(open_retrying(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > PATH_MAX) return {};
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        done += static_cast<size_t>(n);
    }
    return text;
}

// Whether a record's text can be a path as it was written: the system reads a
// path only up to a NUL, and no name the program makes holds a control character.
bool is_plain_text(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return !text.empty();
}

// Removes `name` if it may go: an absolute, plain path whose last part is a
// temporary name with the record's suffix, and there a file of this user
// (never a link, a folder or another user's file). Checked and removed inside
// its folder, opened without following a link in its place, so the file
// removed is the one checked.
bool remove_if_recorded_temporary(const fs::path& name, const std::string& suffix) {
    if (!name.is_absolute() || name != name.lexically_normal() || suffix_of(name.filename().string()) != suffix)
        return false;
    Fd folder(open_retrying(name.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) return false;
    const std::string leaf = name.filename().string();
    struct stat st {};
    if (::fstatat(folder.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return false;
    return ::unlinkat(folder.get(), leaf.c_str(), 0) == 0;
}

// Finds a free temporary name, writes it down, then lets `take` claim it
// (false with errno EEXIST: taken meanwhile, try another).
platform::Status name_and_record(const fs::path& destination, const RecordFolder& record_folder, fs::path& named,
                                 const std::function<bool(const fs::path&)>& take) {
    platform::Result<fs::path> folder = record_folder();
    if (!folder) return std::move(folder).error();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string suffix = random_suffix();
        const fs::path name = temporary_name(destination, suffix);
        const fs::path record = record_of(*folder, suffix);
        // Written down first: a process killed right after taking the name leaves a record of it.
        if (const int failed = write_record(record, name); failed == EEXIST) {
            continue;
        } else if (failed != 0) {
            return platform::Error::from_errno(failed);
        }
        if (take(name)) {
            named = name;
            return {};
        }
        const int taken = errno;
        ::unlink(record.c_str());
        if (taken != EEXIST) return platform::Error::from_errno(taken);
    }
    return platform::Error::from_errno(EEXIST);
}

// The folder's entry of a renamed file reaches the disk only with the folder.
platform::Status sync_folder(const fs::path& folder) {
    Fd fd(open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return platform::Error::from_errno(errno);
    // Some file systems (network ones among them) cannot sync a folder and say so: nothing more to do there.
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return platform::Error::from_errno(errno);
    return {};
}

}  // namespace

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

platform::Status write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::Error::from_errno(errno);
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

int flock_retrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

fs::path resolve_destination(const fs::path& destination) {
    std::error_code ec;
    fs::path path = fs::absolute(destination, ec);
    if (ec) return destination;
    // A bound on the chain, as the kernel has one; past it the write fails on its own.
    for (int depth = 0; depth < 40; ++depth) {
        const fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
        if (!ec) path = parent / path.filename();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

platform::Status check_replaceable(const fs::path& resolved) {
    struct stat st {};
    // A name longer than a folder takes would fail only at the rename, after all the work.
    if (::stat(resolved.c_str(), &st) != 0)
        return errno == ENAMETOOLONG ? platform::Status(platform::Error::from_errno(errno)) : platform::Status();
    if (S_ISDIR(st.st_mode)) return platform::Error::from_errno(EISDIR);
    if (::faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0) return platform::Error::from_errno(errno);
    return {};
}

platform::Result<Fd> open_beside(const fs::path& destination, fs::path& named, const RecordFolder& record_folder) {
    Fd fd(open_retrying(destination.parent_path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() >= 0) return fd;
    // File systems without unnamed files answer one of these; anything else is a real failure.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return platform::Error::from_errno(errno);
    platform::Status opened = name_and_record(destination, record_folder, named, [&](const fs::path& name) {
        fd = Fd(open_retrying(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        return fd.get() >= 0;
    });
    if (!opened) return std::move(opened).error();
    return fd;
}

platform::Status put_in_place(int fd, fs::path& named, const fs::path& destination, const RecordFolder& record_folder) {
    // The replaced file's permissions: a file kept private (a report holds
    // logs) stays private, one shared with a group stays shared. Never
    // set-user or set-group-ID: what is written here is no program. A file
    // system without permissions (vfat) may refuse the change: nothing to keep there.
    if (struct stat old{}; ::stat(destination.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 0777) == 0) {
        if (::fsync(fd) != 0) return platform::Error::from_errno(errno);
    }
    if (named.empty()) {
        // An unnamed file gets a name through its /proc link, which needs no privilege.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        platform::Status linked = name_and_record(destination, record_folder, named, [&](const fs::path& name) {
            return ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
        if (!linked) return linked;
    }
    if (::rename(named.c_str(), destination.c_str()) != 0) return platform::Error::from_errno(errno);
    const std::string suffix = suffix_of(named.filename().string());
    named.clear();
    // The record goes only after the rename: until then the hidden name may be all there is.
    if (platform::Result<fs::path> folder = record_folder(); folder) ::unlink(record_of(*folder, suffix).c_str());
    return sync_folder(destination.parent_path());
}

void remove_named(fs::path& named, const fs::path& record_folder) {
    if (named.empty()) return;
    const fs::path name = std::exchange(named, {});
    ::unlink(name.c_str());
    ::unlink(record_of(record_folder, suffix_of(name.filename().string())).c_str());
}

std::vector<fs::path> remove_recorded(const fs::path& record_folder) {
    std::vector<fs::path> removed;
    std::error_code ec;
    fs::directory_iterator it(record_folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path record = it->path();
        const std::string name = record.filename().string();
        if (!name.starts_with(kRecordPrefix)) continue;
        const std::string suffix = name.substr(kRecordPrefix.size());
        if (const std::optional<std::string> text = read_record(record); text && suffix.size() == kSuffixLength &&
                                                                         is_plain_text(*text) &&
                                                                         remove_if_recorded_temporary(*text, suffix)) {
            removed.emplace_back(*text);
        }
        ::unlink(record.c_str());
    }
    return removed;
}

}  // namespace platform::posix_file
