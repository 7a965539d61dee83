#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/session_bus.h"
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

// The real program running in the background: on this process's private display
// (use_private_display), with a session bus of its own so that it owns the
// application id whatever runs beside it, its standard output and error in one
// file. Ended with SIGKILL when dropped, unless it has ended.
class Program {
public:
    using Env = std::map<std::string, std::optional<std::string>>;

    // Started with `args` in a home of its own, with `extra_env` applied.
    explicit Program(const std::vector<std::string>& args, const Env& extra_env = {});
    // Started in `home`, which outlives it: a home prepared beforehand, or one
    // that other starts share.
    Program(const XdgHome& home, const std::vector<std::string>& args, const Env& extra_env = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const XdgHome& home() const { return home_; }

    // The name of this start's run directory, "" until the program has said
    // where it logs.
    std::string run() const;
    // This start's own log, "" until there is one. Never the log that the link
    // in the log directory names: that is the newest start's in the home.
    std::string log() const;
    // The end of the log, for a failure message.
    std::string log_tail() const;
    // How often `text` is in the log.
    int count(const std::string& text) const;
    // Waits at most `limit` until `done` holds for the log.
    bool wait_for_log(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) const;
    // Waits until `text` is in the log more than `before` times.
    bool wait_for_more(const std::string& text, int before,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // What the program wrote to its standard output and error.
    std::string output() const;

    // Activates an action of the main window over D-Bus, as a desktop's remote
    // control does; `parameter`, when given, is its string parameter.
    void action(const std::string& name, const std::string& parameter = "") const;
    // Waits at most `limit` until the application answers on its session bus,
    // which it does once its main loop runs.
    bool wait_on_bus(std::chrono::milliseconds limit) const;
    // Activates the application's quit action, as a desktop does.
    void quit() const;
    // Waits at most `limit` for the program to end; its exit status (128 plus
    // the signal's number after a signal), or none while it runs on.
    std::optional<int> wait_exit(std::chrono::milliseconds limit);

private:
    Program(std::unique_ptr<XdgHome> own_home, const XdgHome* home, const std::vector<std::string>& args,
            const Env& extra_env);
    // Runs a command against this program's session bus and expects it to succeed.
    void run_on_bus(const std::vector<std::string>& argv) const;

    std::unique_ptr<XdgHome> own_home_;
    const XdgHome& home_;
    SessionBus bus_;
    std::filesystem::path output_;
    int pid_ = 0;
    mutable std::string run_;
};

}  // namespace zyr_test
