// The process-wide logger: one line per record, written synchronously by the
// thread that logs to the run's log file, to standard error (warnings and
// errors only) and to a per-run file in the log directory.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/error.h"
#include "platform/log/log.h"

namespace zyr_base::logging {

using platform::log::Level;
using platform::log::LevelFilter;

struct LoggingConfig {
    LevelFilter level = LevelFilter::Trace;
    // (module path, level): applies to the module and everything below it ("module::...").
    std::vector<std::pair<std::string, LevelFilter>> module_levels;
    // Switches off the standard-error output and the "Log is written to" line on standard output.
    bool disable_stderr = false;
    // Switches off the log-directory file, its link and the pruning.
    bool disable_log_dir = false;

    // The config with `module` at `level`; an earlier entry for the same module is replaced.
    LoggingConfig level_for(std::string module, LevelFilter filter) &&;
    LoggingConfig level_for(std::string module, LevelFilter filter) const&;

    // The filter that applies to `target`: the most specific module entry, else the global level.
    LevelFilter filter_for(std::string_view target) const;
    // The highest level any record can pass with.
    LevelFilter max_level() const;
};

// "INFO [zyr_player::app] message", without the line end.
std::string format_record(const platform::log::Record& record);

// One destination of whole lines. Each output has its own lock, so lines of
// different threads never interleave within a line.
class Output {
public:
    virtual ~Output() = default;
    void write_line(std::string_view line);

protected:
    virtual void write_bytes(std::string_view bytes) = 0;

private:
    std::mutex mutex_;
};

// Appends to a file opened with O_APPEND; the descriptor stays open for the life of the process.
class FileOutput final : public Output {
public:
    // Opens `path` for appending, creating it with mode 0666 (before the umask).
    // Given the directory `dir` of `path`, it is opened there by its name, and
    // a symbolic link at the name is not followed.
    static platform::Result<std::unique_ptr<FileOutput>> open(const std::filesystem::path& path, int dir = AT_FDCWD);
    explicit FileOutput(int fd) : fd_(fd) {}
    ~FileOutput() override;

protected:
    void write_bytes(std::string_view bytes) override;

private:
    int fd_;
};

// Writes to a file descriptor it does not own (standard error).
class FdOutput final : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}

protected:
    void write_bytes(std::string_view bytes) override;

private:
    int fd_;
};

// The logger behind the facade: filters by the config, formats once, and
// writes the line to every output whose own filter passes the record.
class Dispatcher final : public platform::log::Logger {
public:
    explicit Dispatcher(LoggingConfig config) : config_(std::move(config)) {}
    // Outputs are written in the order they are added.
    void add_output(std::unique_ptr<Output> output, LevelFilter filter = LevelFilter::Trace);

    bool enabled(Level level, std::string_view target) const override;
    void log(const platform::log::Record& record) override;

private:
    LoggingConfig config_;
    std::vector<std::pair<std::unique_ptr<Output>, LevelFilter>> outputs_;
};

// Starts logging once per process; see the failure cases in logging.cpp. A
// log directory that is a symbolic link stops the process as one that cannot
// be created: no kept log is created, replaced or deleted through a link. The
// only error returned is a log directory that cannot be listed for pruning;
// the logger is running by then.
platform::Status init(LoggingConfig config, const std::filesystem::path& run_dir);

// Every entry of `dir`; fails with "Cannot list log directory '<dir>'", also
// when `dir` is a symbolic link, which is never followed.
platform::Result<std::vector<std::filesystem::path>> list_log_files(const std::filesystem::path& dir);

// Keeps the `keep` newest per-run files of the program in `dir` and removes
// the older ones, oldest first. Only names the program gives its kept logs
// count ("<binary_name>_<run name>.log", misc::is_run_name), and only regular
// files, never links; `dir` itself a link fails as for list_log_files.
// `current` is this run's own file: it is never removed, even when a clock
// change makes it sort oldest.
platform::Status prune_log_files(const std::filesystem::path& dir, std::string_view binary_name,
                                 const std::filesystem::path& current, size_t keep = 20);

// A path as text for messages: invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

}  // namespace zyr_base::logging
