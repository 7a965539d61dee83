// The logging facade every module writes through.
//
// Records carry a level, a target (by default the module path of the code that
// logs, "zyr_player::app") and an already formatted message. Nothing is written
// until a logger is installed; the ZLOG_* macros evaluate their message only
// when the record would be kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/error/error.h"

namespace platform::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };
// A filter passes every level up to and including its own; Off passes nothing.
enum class LevelFilter { Off = 0, Error, Warn, Info, Debug, Trace };

inline bool passes(LevelFilter filter, Level level) { return static_cast<int>(level) <= static_cast<int>(filter); }

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
const char* level_name(Level level);

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

class Logger {
public:
    virtual ~Logger() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void log(const Record& record) = 0;
};

// Installs the process-wide logger; fails when one is installed already.
Status set_logger(std::unique_ptr<Logger> logger);
// Records above this level are dropped before anything else looks at them.
void set_max_level(LevelFilter filter);
LevelFilter max_level();

bool enabled(Level level, std::string_view target);
void write(Level level, std::string_view target, std::string_view message);

}  // namespace platform::log

#define ZLOG(level, target, message)                                                                           \
    do {                                                                                                       \
        if (::platform::log::enabled((level), (target))) ::platform::log::write((level), (target), (message)); \
    } while (0)
#define ZLOG_ERROR(target, message) ZLOG(::platform::log::Level::Error, target, message)
#define ZLOG_WARN(target, message) ZLOG(::platform::log::Level::Warn, target, message)
#define ZLOG_INFO(target, message) ZLOG(::platform::log::Level::Info, target, message)
#define ZLOG_DEBUG(target, message) ZLOG(::platform::log::Level::Debug, target, message)
#define ZLOG_TRACE(target, message) ZLOG(::platform::log::Level::Trace, target, message)
