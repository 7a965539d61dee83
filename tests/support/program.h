#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zyr_test {

struct ProgramResult {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the terminating signal, if any
    std::string out;
    std::string err;
};

// The built zyr_player (from ZYR_BINARY, which CTest sets).
std::filesystem::path binary_path();

// The environment of this process with `overrides` applied; a nullopt value unsets.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& overrides);

// Runs a program to its end and captures both streams.
ProgramResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_seconds = 60);

// The strings as a null-terminated array for exec-style calls; valid while
// `strings` lives unchanged.
std::vector<char*> c_strings(std::vector<std::string>& strings);

// The lines of a program's output, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// Ends a program started in the background with SIGKILL and reaps it; `pid`
// becomes -1. Nothing happens for a pid of 0 or less (none, or already reaped).
void kill_and_reap(int& pid);

// Reads `read` every 50 ms until what it gives contains `text`, the program
// `pid` ends, or `timeout_seconds` pass; then ends the program (kill_and_reap)
// and returns the last reading.
std::string read_until_then_kill(int& pid, const std::function<std::string()>& read, const std::string& text,
                                 int timeout_seconds = 60);

// Temporary HOME and XDG directories for one run of the real program.
class XdgHome {
public:
    XdgHome();
    std::filesystem::path config_dir() const { return dir_ / "config" / "zyrplayer"; }
    std::filesystem::path data_dir() const { return dir_ / "data" / "zyrplayer"; }
    std::filesystem::path cache_dir() const { return dir_ / "cache" / "zyrplayer"; }
    const std::filesystem::path& root() const { return dir_.path(); }
    // This process's environment pointed at the temporary directories, with `extra` applied.
    std::vector<std::string> env(const std::map<std::string, std::optional<std::string>>& extra = {}) const;

private:
    TempDir dir_;
};

}  // namespace zyr_test
