// Records the program's log in a playlist test, to check what it reports.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/log.h"

namespace zyr_player_components::testing {

class LogCapture final : public platform::log::Logger {
public:
    // Installs one capture for the test process (a logger can be set once).
    static LogCapture& install() {
        static LogCapture* capture = [] {
            auto owned = std::make_unique<LogCapture>();
            LogCapture* raw = owned.get();
            (void)platform::log::set_logger(std::move(owned));
            platform::log::set_max_level(platform::log::LevelFilter::Trace);
            return raw;
        }();
        return *capture;
    }

    bool enabled(platform::log::Level, std::string_view) const override { return true; }
    void log(const platform::log::Record& record) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::string(platform::log::level_name(record.level)) + " [" + std::string(record.target) +
                         "] " + std::string(record.message));
    }

    // Lines that contain `text`.
    std::vector<std::string> matching(const std::string& text) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(out),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace zyr_player_components::testing
