// Copying the streams of multi-stream recordings out into single-stream
// Matroska files, without decoding, so the render can take each on its own.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "platform/error/error.h"
#include "src/application/editor/service/job.h"

namespace zyr_player::application::editor::service::extract {

// The file the stream `stream_number` of the job's `file_number`-th file (from
// 1) is written to: "<stem>_<file number>_<stream number>[.<extension>]" in
// `dir`. The file number keeps two sources with one name (two cards each
// holding "rec.mkv") from writing the same file. Marks GES's cached asset of the
// returned URI for reloading, so a new job never reads an older job's file.
platform::Result<std::string> extracted_stream_uri(const std::string& file_uri, unsigned file_number,
                                                   std::int32_t stream_number, const std::filesystem::path& dir);

// Whether a stream placed at `geometry` shows anything of `crop` (touching
// its edge counts).
bool overlaps(const Rectangle& geometry, const Rectangle& crop);

// The body of the extraction thread: reports (k, n) for every file, runs one
// pipeline per file that needs it and calls `done` with success after the last
// file. A job gone at the start, or cancelled after a file, ends without `done`.
void extract_streams(WeakJob job, ProgressCallback progress, ExtractionDone done, Rectangle crop);

}  // namespace zyr_player::application::editor::service::extract
