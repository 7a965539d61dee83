#include "src/application/editor/service/output_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/gobj/ref.h"
#include "zyr-investigator/src/archive_file.h"

namespace zyr_player::application::editor::service {

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::Status;
using zyr_investigator::posix_file::Fd;
using zyr_investigator::posix_file::open_retrying;

namespace {

constexpr int kNameAttempts = 100;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// ".converted.mkv.1a2b3c4d.part": hidden, and never a name the user chose.
fs::path temporary_name(const fs::path& destination) {
    char suffix[16];
    g_snprintf(suffix, sizeof suffix, "%08x", g_random_int());
    return destination.parent_path() / ("." + destination.filename().string() + "." + suffix + ".part");
}

// The render reads these while it writes: writing one would truncate what it reads.
Status check_not_a_source(const fs::path& destination, const std::vector<std::string>& source_uris) {
    for (const std::string& uri : source_uris) {
        platform::gobj::OwnedString path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
        if (!path) continue;
        std::error_code ec;
        if (!fs::equivalent(destination, fs::path(path.get()), ec) || ec) continue;
        const std::string same = destination == fs::path(path.get()) ? "" : " (" + quoted(path.get()) + ")";
        return Error(quoted(destination) + same + " is one of the files being edited")
            .context("Cannot render into " + quoted(destination));
    }
    return {};
}

// An existing file the user may not write keeps its content: a rename would
// replace it all the same, the folder being writable. Named as the user chose it.
Status check_replaceable(const fs::path& resolved, const fs::path& chosen) {
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return Error::from_errno(EISDIR).context("Cannot write to " + quoted(chosen));
    if (::faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0)
        return Error::from_errno(errno).context("Cannot write to " + quoted(chosen));
    return {};
}

}  // namespace

Result<OutputFile> OutputFile::create(const fs::path& destination, const std::vector<std::string>& source_uris) {
    // Errors name the path as the user chose it; the file is made where its links lead.
    if (Status s = check_not_a_source(destination, source_uris); !s) return std::move(s).error();
    const fs::path resolved = zyr_investigator::archive_file::resolve_destination(destination);
    if (Status s = check_replaceable(resolved, destination); !s) return std::move(s).error();

    const fs::path dir = resolved.parent_path();
    const std::string cannot_create = "Cannot create file in " + quoted(dir);
    Fd fd(open_retrying(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    fs::path named;
    if (fd.get() < 0) {
        // File systems without unnamed files answer one of these; anything else is a real failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Error::from_errno(errno).context(cannot_create);
        for (int attempt = 0; fd.get() < 0 && attempt < kNameAttempts; ++attempt) {
            named = temporary_name(resolved);
            fd = Fd(open_retrying(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (fd.get() < 0 && errno != EEXIST) return Error::from_errno(errno).context(cannot_create);
        }
        if (fd.get() < 0) return Error::from_errno(EEXIST).context(cannot_create);
    }
    return OutputFile(resolved, std::move(fd), std::move(named));
}

OutputFile::OutputFile(fs::path destination, Fd fd, fs::path named)
    : destination_(std::move(destination)), fd_(std::move(fd)), named_(std::move(named)) {}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : destination_(std::move(other.destination_)), fd_(std::move(other.fd_)), named_(std::exchange(other.named_, {})) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        destination_ = std::move(other.destination_);
        fd_ = std::move(other.fd_);
        named_ = std::exchange(other.named_, {});
    }
    return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (!named_.empty()) ::unlink(std::exchange(named_, {}).c_str());
    fd_ = Fd();
}

std::string OutputFile::uri() const { return "fd://" + std::to_string(fd_.get()); }

Status OutputFile::publish() {
    const int fd = fd_.get();
    const std::string cannot_save = "Cannot save " + quoted(destination_);
    if (fd < 0) return Error("The file was published already").context(cannot_save);
    // The replaced file's permissions: a render over a file shared with a group stays shared.
    struct stat old {};
    if (::stat(destination_.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
    // On disk before it gets the destination's name: a crash right after the
    // rename must not leave an empty file where the old one was.
    if (::fsync(fd) != 0) return Error::from_errno(errno).context(cannot_save);
    if (named_.empty()) {
        // An unnamed file gets a name through its /proc link, which needs no
        // privilege, then takes the destination's place.
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        for (int attempt = 0; named_.empty(); ++attempt) {
            const fs::path name = temporary_name(destination_);
            if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                named_ = name;
            else if (errno != EEXIST || attempt + 1 == kNameAttempts)
                return Error::from_errno(errno).context(cannot_save);
        }
    }
    if (::rename(named_.c_str(), destination_.c_str()) != 0) return Error::from_errno(errno).context(cannot_save);
    named_.clear();
    fd_ = Fd();
    return {};
}

}  // namespace zyr_player::application::editor::service
