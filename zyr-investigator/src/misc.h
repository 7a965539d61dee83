// Set-up of the problem-report package and the helpers that fill a report.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyr_investigator::misc {

// Stores the directory below which the run directories live and creates the
// package's localisation loader. A second call stops the process.
void init(std::filesystem::path base_dir);

// The directory given to init(); stops the process with "Need to be
// initialized" before.
const std::filesystem::path& base_dir();

// Appends a block describing memory, system names, processors, disks, network
// interfaces and sensors to "sysinfo.txt" in the current run directory.
// Failures are logged, never returned.
void write_system_information();

// An external program to run: the variables in `env` are set on top of this
// process's environment, and its PATH is the one searched for `program`.
struct Command {
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // How long the program may run before it and everything it started are
    // ended; none: as long as it takes.
    std::optional<std::chrono::milliseconds> time_limit;
};

// VAR="value" ... "program" "arg" ...
std::string printable_form(const Command& command);

// Runs the command to its end with its standard output and error appended to
// "<program>_stdout.txt" and "<program>_stderr.txt" in the current run
// directory, each after a header line with the command's printable form.
// The program runs in a process group of its own, which is ended (SIGTERM,
// then SIGKILL after a second) once its time limit has passed or when the
// calling thread's current GCancellable (g_cancellable_push_current) is
// cancelled; a line saying so then ends "<program>_stderr.txt", and the call
// returns. Failures are logged, never returned.
void execute_command(const Command& command);

// HTML anchors with a "mailto:" link to the support address, for the success
// pages of the create-report and problem-report dialogs.
std::string report_support_mail_link(std::string_view app_name);
std::string problem_report_support_mail_link(std::string_view app_name);

}  // namespace zyr_investigator::misc
