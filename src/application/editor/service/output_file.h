// The file a render writes into.
//
// It has no name until the render reached its end (a hidden one where the file
// system cannot make unnamed files); then it takes the destination's place in
// one rename. A render that fails, is cancelled or is killed leaves whatever
// was at the destination untouched, and no file that only looks finished. A
// hidden name is written down in the run directory while the file has it, so
// that the next start removes the file of a killed render when it sweeps the
// dead run (a reboot empties the temporary folder, never the run directory).
//
//   auto output = OutputFile::create(destination, source_uris);  // before any work
//   ... render into output->uri() ...
//   output->publish();   // only after end of stream; dropped unpublished, it is gone
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "platform/posix_file/posix_file.h"

namespace zyr_player::application::editor::service {

class OutputFile {
public:
    // A new file beside `destination` (links resolved). Refused, naming the
    // path and the cause: a destination that is one of the files at
    // `source_uris` however reached (a link, a hard link), one that exists but
    // may not be written, and a folder that cannot take a new file.
    static platform::Result<OutputFile> create(const std::filesystem::path& destination,
                                               const std::vector<std::string>& source_uris);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // The path the file is published at.
    const std::filesystem::path& destination() const { return destination_; }
    // "fd://N": GStreamer's fdsink writes, and seeks back for the Matroska
    // header, through the open descriptor, which needs no name.
    std::string uri() const;

    // On disk, then in place of the destination, with the permission bits
    // (read, write, execute) of the file it replaces. Once only.
    platform::Status publish();

    // For a pipeline that did not stop and may still write through the
    // descriptor: the file loses its hidden name and the record of it at once,
    // since the run's end takes the record with the run directory and nothing
    // would find the name again, and the descriptor stays open until the
    // program ends, so no other file takes its number.
    void leave_to_pipeline();

private:
    explicit OutputFile(std::filesystem::path destination);
    void discard();
    // The folder that holds the record of the hidden name: the run directory.
    static platform::posix_file::RecordFolder record_folder();

    std::filesystem::path destination_;
    platform::posix_file::Fd fd_;
    // The hidden name while the file has one, removed again unless published.
    std::filesystem::path named_;
};

}  // namespace zyr_player::application::editor::service
