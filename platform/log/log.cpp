/*
 * Holds one process-wide logger and a level limit, both atomic so any thread may log. The logger
 * can be installed only once and is never freed. enabled() applies the level limit first and then
 * asks the logger, and write() forwards a record to it.
 */
#include "platform/log/log.h"

#include <atomic>

namespace platform::log {

namespace {

std::atomic<Logger*> g_logger{nullptr};
// Starts at Off, so nothing passes until set_max_level raises it.
std::atomic<int> g_max_level{static_cast<int>(LevelFilter::Off)};

}  // namespace

const char* level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    // Reached only for a value outside the enum.
    return "?";
}

Status set_logger(std::unique_ptr<Logger> logger) {
    Logger* expected = nullptr;
    // The logger lives until the process ends: records may come from any thread at any time.
    if (!g_logger.compare_exchange_strong(expected, logger.get())) {
        return Error("attempted to set a logger after the logging system was already initialized");
    }
    // From here on the atomic pointer is the only owner, and nothing deletes it.
    logger.release();
    return {};
}

void set_max_level(LevelFilter filter) { g_max_level.store(static_cast<int>(filter), std::memory_order_relaxed); }

LevelFilter max_level() { return static_cast<LevelFilter>(g_max_level.load(std::memory_order_relaxed)); }

bool enabled(Level level, std::string_view target) {
    if (!passes(max_level(), level)) return false;
    // Acquire pairs with the exchange in set_logger, so a logger seen here is fully constructed.
    Logger* logger = g_logger.load(std::memory_order_acquire);
    return logger && logger->enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    // No filter is applied here; the ZLOG macros call enabled() first.
    if (Logger* logger = g_logger.load(std::memory_order_acquire)) logger->log(Record{level, target, message});
}

}  // namespace platform::log
