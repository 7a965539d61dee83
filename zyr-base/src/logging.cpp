#include "zyr-base/src/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/display/display.h"
#include "platform/fatal/fatal.h"
#include "zyr-base/src/about.h"
#include "zyr-base/src/misc.h"

namespace zyr_base::logging {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "zyr_base::logging";

bool lies_in(std::string_view target, std::string_view module) {
    if (target.size() == module.size()) return target == module;
    return target.size() > module.size() + 1 && target.substr(0, module.size()) == module &&
           target.substr(module.size(), 2) == "::";
}

std::string os_error(const std::error_code& ec) { return platform::Error::from_errno(ec.value()).message(); }

void create_log_dir_or_stop(const fs::path& dir) {
    std::error_code ec;
    // create_directories uses mode 0777 before the umask.
    fs::create_directories(dir, ec);
    if (ec) platform::fatal("Cannot create logging directory '" + display_path(dir) + "': " + os_error(ec));
}

std::unique_ptr<FileOutput> open_log_file_or_stop(const fs::path& path) {
    auto file = FileOutput::open(path);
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

platform::Result<std::unique_ptr<FileOutput>> FileOutput::open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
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

platform::Result<std::vector<fs::path>> list_log_files(const fs::path& dir) {
    const auto failed = [&](const std::error_code& ec) {
        return platform::Error::from_errno(ec.value()).context("Cannot list log directory '" + display_path(dir) + "'");
    };
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return failed(ec);
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return failed(ec);
        entries.push_back(it->path());
    }
    if (ec) return failed(ec);
    return entries;
}

platform::Status prune_log_files(const fs::path& dir, std::string_view binary_name, const fs::path& current,
                                 size_t keep) {
    auto listed = list_log_files(dir);
    if (!listed) return std::move(listed).error();

    std::vector<fs::path> files;
    for (const auto& path : *listed) {
        std::error_code ec;
        const auto link_status = fs::symlink_status(path, ec);
        fs::file_status target_status;
        if (!ec && !fs::is_symlink(link_status)) target_status = fs::status(path, ec);
        if (ec) {
            ZLOG_WARN(kTarget,
                      "Cannot read log file: " +
                          platform::Error::from_errno(ec.value()).context("'" + display_path(path) + "'").joined());
            continue;
        }
        if (fs::is_symlink(link_status) || !fs::is_regular_file(target_status)) continue;
        if (!path.filename().native().starts_with(binary_name) || path.extension() != ".log") continue;
        files.push_back(path);
    }
    if (files.size() <= keep) return {};

    // The names carry the local start time, so ascending order is oldest first.
    std::sort(files.begin(), files.end());
    size_t remaining = files.size();
    for (const auto& path : files) {
        if (remaining <= keep) break;
        std::error_code ec;
        // This run writes to its own file for the rest of the process, even when a clock or
        // time-zone change has given it the oldest name.
        if (fs::equivalent(path, current, ec)) continue;
        if (fs::remove(path, ec)) {
            ZLOG_TRACE(kTarget, "Removed logfile " + platform::display::quoted(display_path(path)));
            --remaining;
        } else {
            if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
            ZLOG_WARN(kTarget, "Cannot remove log file '" + display_path(path) + "': " + os_error(ec));
        }
    }
    return {};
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
    if (with_log_dir) {
        create_log_dir_or_stop(misc::log_dir());
        dispatcher->add_output(open_log_file_or_stop(kept_log));
    }

    if (auto installed = platform::log::set_logger(std::move(dispatcher)); !installed)
        platform::fatal("Cannot start logging: " + installed.error().joined());
    platform::log::set_max_level(max_level);

    const auto& about = about::get();
    if (with_log_dir) {
        // A missing or stale link is no reason to stop the program.
        const fs::path link = misc::log_dir() / (about.binary_name + ".log");
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(fs::absolute(kept_log, ec), link, ec);
    }
    const std::string written_to = "Log is written to '" + display_path(run_log) + "'";
    if (with_stderr) {
        std::fputs((written_to + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    ZLOG_INFO(kTarget, about.app_name + " " + about.version);
    ZLOG_INFO(kTarget, written_to);

    if (with_log_dir) return prune_log_files(misc::log_dir(), about.binary_name, kept_log);
    return {};
}

}  // namespace zyr_base::logging
