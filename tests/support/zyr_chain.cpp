/*
 * Builds chains of generated recordings whose identifiers link them file to file. zyr_chain copies
 * one template and sets each copy's current, previous and next identifiers from chain_uuid.
 * make_zyr_chain turns such a list into one call of the chain script and reads the written paths
 * back from its output. Single recordings may be edited between the two calls.
 */
#include "tests/support/zyr_chain.h"

#include <cstdio>
#include <sstream>

namespace zyr_test {

std::string chain_uuid(std::size_t number) {
    char text[48];
    // The number fills the last group, zero-padded to twelve digits, so file 3 ends in
    // 000000000003.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zu", number);
    return text;
}

std::vector<ZyrRecording> zyr_chain(const ZyrRecording& each, std::size_t count) {
    std::vector<ZyrRecording> files(count, each);
    for (std::size_t i = 0; i < count; ++i) {
        ZyrRecording& file = files[i];
        if (!file.machine_id) file.machine_id = "zyr-test-recorder";
        file.current_uuid = chain_uuid(i + 1);
        // For count 3: file 1 gets current 1, no previous and next 2; file 2 gets 2, 1 and 3; file
        // 3 gets 3, 2 and no next.
        file.previous_uuid = i > 0 ? std::optional(chain_uuid(i)) : std::nullopt;
        file.next_uuid = i + 1 < count ? std::optional(chain_uuid(i + 2)) : std::nullopt;
    }
    return files;
}

platform::Result<std::vector<std::filesystem::path>> make_zyr_chain(const std::filesystem::path& dir,
                                                                    const std::vector<ZyrRecording>& files,
                                                                    const std::string& name) {
    // An empty list runs no script and yields no paths.
    if (files.empty()) return std::vector<std::filesystem::path>{};
    std::vector<std::string> args{dir.string(), std::to_string(files.size()), "--name", name};
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Each file names all of its streams and tags, so nothing is inherited from the
        // script's own chain.
        args.push_back("--file");
        // Files are numbered from 1, matching chain_uuid and the name_1.mkv file names.
        args.push_back(std::to_string(i + 1));
        args.push_back("--no-audio");
        for (auto& option : zyr_recording_options(files[i])) args.push_back(std::move(option));
    }
    auto out = run_media_script("make_zyr_chain.sh", args);
    if (!out) return std::move(out).error().context("Cannot make a chain of recordings in '" + dir.string() + "'");
    std::vector<std::filesystem::path> paths;
    std::istringstream lines(*out);
    // Each non-empty output line is one written path, kept in the order the script prints them.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) paths.emplace_back(line);
    return paths;
}

}  // namespace zyr_test
