#include "src/application/editor/service/output_file.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/gobj/ref.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_player::application::editor::service {

namespace fs = std::filesystem;
using platform::Error;
using platform::Result;
using platform::Status;
using platform::posix_file::Fd;

namespace {

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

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

// An existing file the user may not write keeps its content. Named as the user chose it.
Status check_replaceable(const fs::path& resolved, const fs::path& chosen) {
    if (Status s = platform::posix_file::check_replaceable(resolved); !s)
        return std::move(s).error().context("Cannot write to " + quoted(chosen));
    return {};
}

}  // namespace

Result<OutputFile> OutputFile::create(const fs::path& destination, const std::vector<std::string>& source_uris) {
    // Errors name the path as the user chose it; the file is made where its links lead.
    if (Status s = check_not_a_source(destination, source_uris); !s) return std::move(s).error();
    const fs::path resolved = platform::posix_file::resolve_destination(destination);
    if (Status s = check_replaceable(resolved, destination); !s) return std::move(s).error();

    const fs::path dir = resolved.parent_path();
    const std::string cannot_create = "Cannot create file in " + quoted(dir);
    OutputFile output(resolved);
    auto fd = platform::posix_file::open_beside(resolved, output.named_, output.record_folder());
    if (!fd) return std::move(fd).error().context(cannot_create);
    output.fd_ = std::move(fd).value();
    return output;
}

OutputFile::OutputFile(fs::path destination) : destination_(std::move(destination)) {}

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
    // A hidden name was recorded in the run directory, which is there by then.
    if (!named_.empty()) platform::posix_file::remove_named(named_, zyr_investigator::proc_dir::held_run_dir());
    fd_ = Fd();
}

void OutputFile::leave_to_pipeline() {
    if (!named_.empty()) platform::posix_file::remove_named(named_, zyr_investigator::proc_dir::held_run_dir());
    (void)fd_.release();
}

platform::posix_file::RecordFolder OutputFile::record_folder() {
    // Where a reboot leaves it, unlike the temporary folder: a killed render's
    // hidden file is removed by the next start's sweep of dead runs.
    // Through its held descriptor: a link put in its place leads no record elsewhere.
    return []() -> Result<fs::path> { return zyr_investigator::proc_dir::held_run_dir(); };
}

std::string OutputFile::uri() const { return "fd://" + std::to_string(fd_.get()); }

Status OutputFile::publish() {
    const int fd = fd_.get();
    const std::string cannot_save = "Cannot save " + quoted(destination_);
    if (fd < 0) return Error("The file was published already").context(cannot_save);
    // On disk before it gets the destination's name: a crash right after the
    // rename must not leave an empty file where the old one was.
    if (::fsync(fd) != 0) return Error::from_errno(errno).context(cannot_save);
    if (Status placed = platform::posix_file::put_in_place(fd, named_, destination_, record_folder()); !placed)
        return std::move(placed).error().context(cannot_save);
    fd_ = Fd();
    return {};
}

}  // namespace zyr_player::application::editor::service
