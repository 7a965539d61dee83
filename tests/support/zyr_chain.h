// Chains of ZYR recordings, as a recorder splits one long recording into files
// that name each other: file n's "PREVIOUS_UUID" is file n-1's "CURRENT_UUID",
// its "NEXT_UUID" file n+1's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error/error.h"
#include "tests/support/zyr_recording.h"

namespace zyr_test {

// The "CURRENT_UUID" of file `number` (from 1) of a chain: "00000000-0000-4000-8000-000000000003".
std::string chain_uuid(std::size_t number);

// `count` recordings shaped like `each`, from one recorder ("zyr-test-recorder" unless `each`
// names one), chained by their identifiers; the first has no previous, the last no next
// identifier. Change single files before making them.
std::vector<ZyrRecording> zyr_chain(const ZyrRecording& each, std::size_t count);

// Writes `dir`/`name`_1.mkv ... in one call of tests/media/make_zyr_chain.sh, each file with
// exactly the streams and tags of its recording; files with equal streams and length are
// encoded once. Returns the paths in chain order.
platform::Result<std::vector<std::filesystem::path>> make_zyr_chain(const std::filesystem::path& dir,
                                                                    const std::vector<ZyrRecording>& files,
                                                                    const std::string& name = "recording");

}  // namespace zyr_test
