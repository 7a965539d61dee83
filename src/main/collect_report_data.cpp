#include "src/main/collect_report_data.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/display/display.h"
#include "platform/log/log.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/proc_dir.h"

namespace zyr_player {

namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The directory of the plug-in scanner, with a trailing slash: gst-inspect-1.0
// is installed beside it. Nothing when the variable does not name a file in an
// absolute directory, since a relative one would be searched from wherever the
// child happens to run.
std::optional<std::string> scanner_dir() {
    std::optional<std::string> scanner = env("GST_PLUGIN_SCANNER");
    if (!scanner) scanner = env("GST_PLUGIN_SCANNER_1_0");
    if (!scanner || scanner->empty()) return std::nullopt;
    std::string path = *scanner;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    std::string dir = path.substr(0, slash + 1);
    if (dir.front() != '/') return std::nullopt;
    return dir;
}

// How long "gst-inspect-1.0 -a" may run: it takes seconds on a healthy
// machine, but with two GTK versions among the plug-ins it never ends. The
// environment variable ZYR_REPORT_COMMAND_TIMEOUT_MS, a whole number of
// milliseconds above zero, sets another limit (tests lower it); any other value
// leaves the minute.
std::chrono::milliseconds command_time_limit() {
    constexpr std::chrono::milliseconds kDefault{60'000};
    constexpr const char* kVariable = "ZYR_REPORT_COMMAND_TIMEOUT_MS";
    const std::optional<std::string> text = env(kVariable);
    if (!text) return kDefault;
    unsigned int ms = 0;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, ms);
    if (error != std::errc() || at != end || ms == 0) {
        ZLOG_WARN("zyr_player", std::string("Ignoring ") + kVariable + "=" + platform::display::quoted(*text) +
                                    ": not a whole number of milliseconds above zero");
        return kDefault;
    }
    return std::chrono::milliseconds(ms);
}

// A registry left by an earlier report would only be updated, and none stays
// behind: the report wants a fresh scan, and the file is large.
void remove_registry(const std::string& name) {
    if (platform::Status removed = zyr_investigator::proc_dir::remove_in_run_dir(name); !removed)
        ZLOG_WARN("zyr_player", "Cannot remove '" + (zyr_investigator::proc_dir::run_dir() / name).string() +
                                    "': " + removed.error().joined());
}

}  // namespace

void collect_report_data() {
    zyr_investigator::misc::write_system_information();

    // The inspection takes only a path for the registry it makes: one through the
    // run directory's held descriptor, so a link put in the directory's place
    // leads its writes into no folder of the user's.
    const std::string registry_name = "registry.bin";
    const std::filesystem::path registry = zyr_investigator::proc_dir::held_run_dir_for_child() / registry_name;
    zyr_investigator::misc::Command command{
        "gst-inspect-1.0", {"-a"}, {{"GST_DEBUG", "3"}, {"GST_REGISTRY", registry.string()}}, command_time_limit()};
    if (std::optional<std::string> dir = scanner_dir()) {
        const std::optional<std::string> path = env("PATH");
        command.env["PATH"] = path ? *dir + ":" + *path : *dir;
    } else {
        ZLOG_WARN("zyr_player", "Cannot determine path to gst-inspect");
    }

    remove_registry(registry_name);
    zyr_investigator::misc::execute_command(command);
    remove_registry(registry_name);
}

}  // namespace zyr_player
