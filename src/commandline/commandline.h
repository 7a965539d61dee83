// The command line of zyr_player: two options and the media to open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zyr_player::commandline {

// How the parser itself ends the process: help and version on standard output
// with status 0, every other parse error on standard error with status 2.
struct ParseExit {
    int status = 0;
    std::string out;
    std::string err;
};

struct CliArgs;
using ParseOutcome = std::variant<CliArgs, ParseExit>;

struct CliArgs {
    std::optional<std::filesystem::path> export_bug_report;
    bool update_registry = false;
    std::vector<std::string> uris;

    // Parses the process's arguments (argv[0] is the program path). Help,
    // version and parse errors print their text and end the process here.
    static CliArgs parse(int argc, char** argv);

    // The same parse without printing or exiting; `args` includes the program path.
    static ParseOutcome try_parse(const std::vector<std::string>& args);

    bool operator==(const CliArgs&) const = default;
};

}  // namespace zyr_player::commandline
