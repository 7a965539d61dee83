// A logger for tests: keeps every record in memory, installed once per test
// process (a process has one logger).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/log/log.h"

namespace zyr_test {

struct LoggedRecord {
    platform::log::Level level;
    std::string target;
    std::string message;
};

class CapturedLog : public platform::log::Logger {
public:
    // Installs one process-wide instance on the first call.
    static CapturedLog& install() {
        static CapturedLog* log = [] {
            auto owned = std::make_unique<CapturedLog>();
            CapturedLog* raw = owned.get();
            (void)platform::log::set_logger(std::move(owned));
            platform::log::set_max_level(platform::log::LevelFilter::Trace);
            return raw;
        }();
        return *log;
    }

    bool enabled(platform::log::Level, std::string_view) const override { return true; }
    void log(const platform::log::Record& r) override {
        std::lock_guard lock(mutex_);
        records_.push_back({r.level, std::string(r.target), std::string(r.message)});
    }

    std::vector<LoggedRecord> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(records_, {});
    }

    // Messages at `level`, dropping everything else that was logged.
    std::vector<std::string> take_messages(platform::log::Level level) {
        std::vector<std::string> out;
        for (auto& r : take())
            if (r.level == level) out.push_back(r.message);
        return out;
    }

    // The kept records as "LEVEL [target] message" lines that contain `text`;
    // the records stay.
    std::vector<std::string> matching(const std::string& text) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& r : records_) {
            std::string line = std::string(platform::log::level_name(r.level)) + " [" + r.target + "] " + r.message;
            if (line.find(text) != std::string::npos) out.push_back(std::move(line));
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LoggedRecord> records_;
};

}  // namespace zyr_test
