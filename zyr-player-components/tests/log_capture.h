// A logger that keeps every record, for the log bridges' tests.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log/log.h"

namespace zyr_player_components::testing {

struct CapturedRecord {
    platform::log::Level level;
    std::string target;
    std::string message;
};

class CaptureLogger : public platform::log::Logger {
public:
    // Installs the one logger of the test process (once) and returns it.
    static CaptureLogger& install() {
        static CaptureLogger* logger = [] {
            auto owned = std::make_unique<CaptureLogger>();
            CaptureLogger* raw = owned.get();
            (void)platform::log::set_logger(std::move(owned));
            platform::log::set_max_level(platform::log::LevelFilter::Trace);
            return raw;
        }();
        return *logger;
    }

    bool enabled(platform::log::Level, std::string_view) const override { return true; }
    void log(const platform::log::Record& record) override {
        std::lock_guard guard(lock_);
        records_.push_back({record.level, std::string(record.target), std::string(record.message)});
    }

    std::vector<CapturedRecord> take() {
        std::lock_guard guard(lock_);
        return std::exchange(records_, {});
    }

private:
    std::mutex lock_;
    std::vector<CapturedRecord> records_;
};

}  // namespace zyr_player_components::testing
