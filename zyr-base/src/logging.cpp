#include "zyr-base/src/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "platform/posix_file/directory.h"
#include "zyr-base/src/about.h"
#include "zyr-base/src/misc.h"

namespace zyr_base::logging {

namespace fs = std::filesystem;
using platform::posix_file::Fd;

namespace {

constexpr const char* kTarget = "zyr_base::logging";
constexpr size_t kKeptLogs = 20;

bool lies_in(std::string_view target, std::string_view module) {
    if (target.size() == module.size()) return target == module;
    return target.size() > module.size() + 1 && target.substr(0, module.size()) == module &&
           target.substr(module.size(), 2) == "::";
}

std::string os_error(const std::error_code& ec) { return platform::Error::from_errno(ec.value()).message(); }

// Why the log directory is not used when it is a link: whatever it leads to
// is someone else's, and kept logs are created, replaced and deleted in it.
constexpr const char* kLinkNeverFollowed = "it is a symbolic link, which is never followed";

void create_log_dir_or_stop(const fs::path& dir) {
    std::error_code ec;
    // create_directories uses mode 0777 before the umask.
    fs::create_directories(dir, ec);
    if (ec) platform::fatal("Cannot create logging directory '" + display_path(dir) + "': " + os_error(ec));
}

// The log directory itself, held for every change the start makes in it, so
// that a link put in its place meanwhile is not gone through either. A link
// there stops the start, as a file there does.
Fd open_log_dir_or_stop(const fs::path& dir) {
    const auto stop = [&](const std::string& why) {
        platform::fatal("Cannot create logging directory '" + display_path(dir) + "': " + why);
    };
    if (platform::posix_file::is_symlink_at(dir)) stop(kLinkNeverFollowed);
    create_log_dir_or_stop(dir);
    Fd fd = platform::posix_file::open_directory(dir);
    if (fd.get() < 0) {
        const int failed = errno;
        stop(platform::posix_file::is_symlink_at(dir) ? kLinkNeverFollowed
                                                      : platform::Error::from_errno(failed).message());
    }
    return fd;
}

std::unique_ptr<FileOutput> open_log_file_or_stop(const fs::path& path, int dir = AT_FDCWD) {
    auto file = FileOutput::open(path, dir);
    if (!file) platform::fatal("Cannot open log file '" + display_path(path) + "': " + file.error().joined());
    return std::move(file).value();
}

// Length of the valid UTF-8 sequence at the start of `s`, 0 when it is not valid.
size_t utf8_sequence_length(std::string_view s) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char first = byte(0);
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

LoggingConfig LoggingConfig::level_for(std::string module, LevelFilter filter) && {
    std::erase_if(module_levels, [&](const auto& entry) { return entry.first == module; });
    module_levels.emplace_back(std::move(module), filter);
    return std::move(*this);
}

LoggingConfig LoggingConfig::level_for(std::string module, LevelFilter filter) const& {
    LoggingConfig copy = *this;
    return std::move(copy).level_for(std::move(module), filter);
}

LevelFilter LoggingConfig::filter_for(std::string_view target) const {
    // The most specific module wins: "a::b" at Warn inside "a" at Trace limits only "a::b".
    const std::pair<std::string, LevelFilter>* best = nullptr;
    for (const auto& entry : module_levels) {
        if (lies_in(target, entry.first) && (!best || entry.first.size() > best->first.size())) best = &entry;
    }
    return best ? best->second : level;
}

LevelFilter LoggingConfig::max_level() const {
    LevelFilter max = level;
    for (const auto& [module, filter] : module_levels) max = std::max(max, filter);
    return max;
}

std::string format_record(const platform::log::Record& record) {
    std::string line = platform::log::level_name(record.level);
    line += " [";
    line += record.target;
    line += "] ";
    line += record.message;
    return line;
}

std::string display_path(const fs::path& path) {
    const std::string& raw = path.native();
    std::string out;
    out.reserve(raw.size());
    std::string_view rest = raw;
    while (!rest.empty()) {
        const size_t length = utf8_sequence_length(rest);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            rest.remove_prefix(1);
        } else {
            out.append(rest.substr(0, length));
            rest.remove_prefix(length);
        }
    }
    return out;
}

void Output::write_line(std::string_view line) {
    std::lock_guard lock(mutex_);
    write_bytes(line);
}

platform::Result<std::unique_ptr<FileOutput>> FileOutput::open(const fs::path& path, int dir) {
    // Opened in `dir` by its name alone: a link at the name is not followed.
    const int fd = dir == AT_FDCWD ? ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)
                                   : ::openat(dir, path.filename().c_str(),
                                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return platform::Error::from_errno(errno);
    return std::make_unique<FileOutput>(fd);
}

FileOutput::~FileOutput() { ::close(fd_); }

namespace {

// A logger has nowhere to report its own write failures; the rest of the line is dropped.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

void FileOutput::write_bytes(std::string_view bytes) { write_all(fd_, bytes); }

void FdOutput::write_bytes(std::string_view bytes) { write_all(fd_, bytes); }

void Dispatcher::add_output(std::unique_ptr<Output> output, LevelFilter filter) {
    outputs_.emplace_back(std::move(output), filter);
}

bool Dispatcher::enabled(Level level, std::string_view target) const {
    return platform::log::passes(config_.filter_for(target), level);
}

void Dispatcher::log(const platform::log::Record& record) {
    if (!enabled(record.level, record.target)) return;
    const std::string line = format_record(record) + "\n";
    for (const auto& [output, filter] : outputs_) {
        if (platform::log::passes(filter, record.level)) output->write_line(line);
    }
}

namespace {

platform::Error cannot_list(const fs::path& dir, platform::Error cause) {
    return std::move(cause).context("Cannot list log directory '" + display_path(dir) + "'");
}

// The directory at `dir` itself, or why it cannot be listed.
platform::Result<Fd> open_for_listing(const fs::path& dir) {
    Fd fd = platform::posix_file::open_directory(dir);
    if (fd.get() >= 0) return fd;
    const int failed = errno;
    if (platform::posix_file::is_symlink_at(dir)) return cannot_list(dir, platform::Error(kLinkNeverFollowed));
    return cannot_list(dir, platform::Error::from_errno(failed));
}

// "<binary_name>_<run name>.log", the only names of kept logs this program
// makes: another log there is the user's, or another program's, and stays.
bool is_kept_log_name(std::string_view name, std::string_view binary_name) {
    constexpr std::string_view kExtension = ".log";
    if (!name.starts_with(binary_name)) return false;
    name.remove_prefix(binary_name.size());
    if (!name.starts_with('_') || !name.ends_with(kExtension)) return false;
    return misc::is_run_name(name.substr(1, name.size() - 1 - kExtension.size()));
}

// Pruning inside the directory of `dir_fd` (named `dir` in messages), by names
// only: nothing there is followed through a link.
platform::Status prune_in(int dir_fd, const fs::path& dir, std::string_view binary_name, const fs::path& current,
                          size_t keep) {
    auto listed = platform::posix_file::list_names(dir_fd);
    if (!listed) return cannot_list(dir, std::move(listed).error());

    std::vector<std::string> files;
    for (const std::string& name : *listed) {
        if (!is_kept_log_name(name, binary_name)) continue;
        struct stat st {};
        if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ZLOG_WARN(kTarget,
                      "Cannot read log file: " +
                          platform::Error::from_errno(errno).context("'" + display_path(dir / name) + "'").joined());
            continue;
        }
        if (S_ISREG(st.st_mode)) files.push_back(name);
    }
    if (files.size() <= keep) return {};

    // The names carry the local start time, so ascending order is oldest first.
    std::sort(files.begin(), files.end());
    size_t remaining = files.size();
    for (const std::string& name : files) {
        if (remaining <= keep) break;
        // This run writes to its own file for the rest of the process, even when a clock or
        // time-zone change has given it the oldest name.
        if (name == current.filename()) continue;
        const fs::path path = dir / name;
        if (::unlinkat(dir_fd, name.c_str(), 0) == 0) {
            ZLOG_TRACE(kTarget, "Removed logfile " + platform::display::quoted(display_path(path)));
            --remaining;
        } else {
            ZLOG_WARN(kTarget, "Cannot remove log file '" + display_path(path) +
                                   "': " + platform::Error::from_errno(errno).message());
        }
    }
    return {};
}

}  // namespace

platform::Result<std::vector<fs::path>> list_log_files(const fs::path& dir) {
    auto fd = open_for_listing(dir);
    if (!fd) return std::move(fd).error();
    auto names = platform::posix_file::list_names(fd->get());
    if (!names) return cannot_list(dir, std::move(names).error());
    std::vector<fs::path> entries;
    for (const std::string& name : *names) entries.push_back(dir / name);
    return entries;
}

platform::Status prune_log_files(const fs::path& dir, std::string_view binary_name, const fs::path& current,
                                 size_t keep) {
    auto fd = open_for_listing(dir);
    if (!fd) return std::move(fd).error();
    return prune_in(fd->get(), dir, binary_name, current, keep);
}

platform::Status init(LoggingConfig config, const fs::path& run_dir) {
    const bool with_stderr = !config.disable_stderr;
    const bool with_log_dir = !config.disable_log_dir;
    const LevelFilter max_level = config.max_level();
    const std::string& binary_name = about::get().binary_name;
    auto dispatcher = std::make_unique<Dispatcher>(std::move(config));

    create_log_dir_or_stop(run_dir);
    const fs::path run_log = run_dir / (binary_name + ".log");
    const fs::path kept_log = misc::log_file_name(run_dir);
    dispatcher->add_output(open_log_file_or_stop(run_log));
    if (with_stderr) dispatcher->add_output(std::make_unique<FdOutput>(STDERR_FILENO), LevelFilter::Warn);
    Fd log_dir;
    if (with_log_dir) {
        log_dir = open_log_dir_or_stop(misc::log_dir());
        dispatcher->add_output(open_log_file_or_stop(kept_log, log_dir.get()));
    }

    if (auto installed = platform::log::set_logger(std::move(dispatcher)); !installed)
        platform::fatal("Cannot start logging: " + installed.error().joined());
    platform::log::set_max_level(max_level);

    const auto& about = about::get();
    if (with_log_dir) {
        // A missing or stale link is no reason to stop the program.
        const std::string link = about.binary_name + ".log";
        std::error_code ec;
        ::unlinkat(log_dir.get(), link.c_str(), 0);
        (void)::symlinkat(fs::absolute(kept_log, ec).c_str(), log_dir.get(), link.c_str());
    }
    const std::string written_to = "Log is written to '" + display_path(run_log) + "'";
    if (with_stderr) {
        std::fputs((written_to + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    ZLOG_INFO(kTarget, about.app_name + " " + about.version);
    ZLOG_INFO(kTarget, written_to);

    if (with_log_dir) return prune_in(log_dir.get(), misc::log_dir(), about.binary_name, kept_log, kKeptLogs);
    return {};
}

}  // namespace zyr_base::logging
