/*
 * Turns a panic into the text it leaves behind and names the file that text goes into, both from
 * their arguments alone.
 */
#include "zyr-investigator/src/panic_record.h"

#include <cstdio>

namespace zyr_investigator::panic_record {

namespace {
// What a panic without any text of its own shows.
constexpr const char* kNoMessage = "<no panic message>";
}  // namespace

std::string compose(const platform::PanicInfo& info) {
    std::string record = "Thread '";
    // Empty thread names and messages are replaced, so the quotes never enclose nothing.
    record += info.thread_name.empty() ? std::string_view("<unnamed>") : info.thread_name;
    record += "' panicked at '";
    record += info.message.empty() ? std::string_view(kNoMessage) : info.message;
    record += "': ";
    record += info.location.file_name();
    record += ":" + std::to_string(info.location.line()) + ":" + std::to_string(info.location.column()) + "\n";
    record += info.backtrace;
    return record;
}

std::string file_name(const std::timespec& utc) {
    std::tm tm{};
    gmtime_r(&utc.tv_sec, &tm);
    char text[80];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string name = text;
    // A tv_nsec of 5000 adds ".000005000" before the "Z"; a zero fraction adds nothing and leaves
    // whole seconds.
    if (utc.tv_nsec != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%09ld", static_cast<long>(utc.tv_nsec));
        name += fraction;
    }
    return name + "Z.panic";
}

}  // namespace zyr_investigator::panic_record
