// The report hook: which gst-inspect-1.0 runs, with which environment, and what
// it leaves in the run directory. Stand-in programs print what they were given.
#include "src/main/collect_report_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "zyr-investigator/src/misc.h"
#include "zyr-investigator/src/proc_dir.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
    zyr_test::TempDir dir;
    fs::path scanner_dir = dir / "scanner";
    fs::path path_dir = dir / "path";
    fs::path run;

    Fixture() {
        // The investigator is pointed at the temporary directory first, and the run directory is
        // asked for only afterwards, so it lies under that directory.
        zyr_investigator::misc::init(dir / "zyrplayer");
        run = zyr_investigator::proc_dir::run_dir();
        stand_in(scanner_dir, "beside-scanner");
        stand_in(path_dir, "on-path");
    }

    // A gst-inspect-1.0 that reports its environment and leaves a registry behind.
    static void stand_in(const fs::path& dir, const std::string& label) {
        const fs::path program = dir / "gst-inspect-1.0";
        // The script echoes its label, its arguments and the three variables the hook sets. It
        // then creates an empty file at $GST_REGISTRY, so the tests can check that the hook
        // removes it.
        zyr_test::write_file(program, "#!/bin/sh\necho \"" + label +
                                          " $* PATH=$PATH GST_DEBUG=$GST_DEBUG GST_REGISTRY=$GST_REGISTRY\"\n"
                                          ": > \"$GST_REGISTRY\"\n");
        // Mode 0755 makes the script executable, so a PATH lookup can run it.
        chmod(program.c_str(), 0755);
    }
};

// This function-local static holds one fixture shared by every test in this file. It is built on
// first use, so misc::init and the script setup run only once.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// An empty optional unsets the variable, while an empty string sets it to empty. The "empty
// scanner variable" case relies on that difference.
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

TEST(CollectReportData, InspectionEnvironmentFollowsTheScannerVariables) {
    auto& f = fixture();
    auto& log = zyr_test::CapturedLog::install();
    const std::string scanner = (f.scanner_dir / "gst-plugin-scanner").string();
    // The scanner file itself is never created. Only its directory, with the trailing slash, is
    // expected at the front of the command's PATH.
    const std::string scanner_dir = f.scanner_dir.string() + "/";
    const std::string path = f.path_dir.string();
    // The run directory as the child reaches it: through this process's descriptor of it.
    const std::string registry = (zyr_investigator::proc_dir::held_run_dir_for_child() / "registry.bin").string();

    struct Case {
        const char* name;
        std::optional<std::string> scanner;
        std::optional<std::string> scanner_1_0;
        std::optional<std::string> path;
        std::optional<std::string> command_path;  // PATH set for the command, if any
        std::string child_path;
        std::string ran;
        bool warns;
    };
    // The cases check the following rules. Only an absolute scanner path puts its directory in
    // front of PATH. A set GST_PLUGIN_SCANNER, even an empty one, wins over the versioned
    // variable. A relative path is not used and brings a warning. With PATH unset, the scanner
    // directory alone becomes PATH.
    const Case cases[] = {
        {"no scanner variable", std::nullopt, std::nullopt, path, std::nullopt, path, "on-path", true},
        {"empty scanner variable hides the other", "", scanner, path, std::nullopt, path, "on-path", true},
        {"relative scanner path", "lib/gst-plugin-scanner", std::nullopt, path, std::nullopt, path, "on-path", true},
        {"absolute scanner path", scanner, std::nullopt, path, scanner_dir + ":" + path, scanner_dir + ":" + path,
         "beside-scanner", false},
        {"scanner variable before the versioned one", scanner, "/nowhere/gst-plugin-scanner", path,
         scanner_dir + ":" + path, scanner_dir + ":" + path, "beside-scanner", false},
        {"versioned variable and no PATH", std::nullopt, scanner, std::nullopt, scanner_dir, scanner_dir,
         "beside-scanner", false},
    };

    const std::optional<std::string> saved_path =
        std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_env("GST_PLUGIN_SCANNER", c.scanner);
        set_env("GST_PLUGIN_SCANNER_1_0", c.scanner_1_0);
        set_env("PATH", c.path);
        // The old output file is removed and earlier log lines are drained, so each case reads
        // only what its own call produced.
        fs::remove(f.run / "gst-inspect-1.0_stdout.txt");
        log.take();

        zyr_player::collect_report_data();

        const std::string header = "GST_DEBUG=\"3\" GST_REGISTRY=\"" + registry + "\" " +
                                   (c.command_path ? "PATH=\"" + *c.command_path + "\" " : "") +
                                   "\"gst-inspect-1.0\" \"-a\"\n";
        EXPECT_EQ(zyr_test::read_file(f.run / "gst-inspect-1.0_stdout.txt"),
                  header + c.ran + " -a PATH=" + c.child_path + " GST_DEBUG=3 GST_REGISTRY=" + registry + "\n");
        const auto warnings = log.take_messages(platform::log::Level::Warn);
        if (c.warns)
            EXPECT_EQ(warnings, std::vector<std::string>{"Cannot determine path to gst-inspect"});
        else
            EXPECT_TRUE(warnings.empty()) << testing::PrintToString(warnings);
        EXPECT_FALSE(fs::exists(f.run / "registry.bin"));
    }
    set_env("PATH", saved_path);
    unsetenv("GST_PLUGIN_SCANNER");
    unsetenv("GST_PLUGIN_SCANNER_1_0");

    // One system-information block per report.
    const std::string sysinfo = zyr_test::read_file(f.run / "sysinfo.txt");
    size_t blocks = 0;
    // The search restarts one character past each match, so every "=> system:" block is counted.
    // One block is expected for each call made in the loop.
    for (size_t at = sysinfo.find("=> system:\n"); at != std::string::npos; at = sysinfo.find("=> system:\n", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, std::size(cases));
}

// The inspection may hang for ever (two GTK versions among the plug-ins): it
// is ended after its limit, which the program's environment can lower, and the
// report goes on without it.
TEST(CollectReportData, InspectionThatNeverEndsIsEndedAfterTheLimit) {
    auto& f = fixture();
    auto& log = zyr_test::CapturedLog::install();
    const fs::path endless = f.dir / "endless";
    // exec replaces the shell with sleep. The process that blocks is therefore the one the hook
    // started, and only the time limit can end it.
    zyr_test::write_file(endless / "gst-inspect-1.0",
                         "#!/bin/sh\necho inspecting\n: > \"$GST_REGISTRY\"\nexec sleep 1000\n");
    chmod((endless / "gst-inspect-1.0").c_str(), 0755);
    const std::optional<std::string> saved_path =
        std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt;
    unsetenv("GST_PLUGIN_SCANNER");
    unsetenv("GST_PLUGIN_SCANNER_1_0");
    setenv("PATH", (endless.string() + ":" + saved_path.value_or("/usr/bin:/bin")).c_str(), 1);
    setenv("ZYR_REPORT_COMMAND_TIMEOUT_MS", "400", 1);
    fs::remove(f.run / "gst-inspect-1.0_stdout.txt");
    fs::remove(f.run / "gst-inspect-1.0_stderr.txt");
    log.take();

    zyr_player::collect_report_data();

    set_env("PATH", saved_path);
    unsetenv("ZYR_REPORT_COMMAND_TIMEOUT_MS");
    // The same message must end the stderr file and also appear as a warning. The output printed
    // before the hang is kept in the stdout file.
    const std::string ended = "\"gst-inspect-1.0\" was ended after its time limit of 400 ms";
    EXPECT_TRUE(zyr_test::read_file(f.run / "gst-inspect-1.0_stderr.txt").ends_with("\n" + ended + "\n"));
    EXPECT_TRUE(zyr_test::read_file(f.run / "gst-inspect-1.0_stdout.txt").ends_with("\ninspecting\n"));
    const auto warnings = log.take_messages(platform::log::Level::Warn);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), ended), warnings.end()) << testing::PrintToString(warnings);
    // The registry is removed even when the inspection is cut off.
    EXPECT_FALSE(fs::exists(f.run / "registry.bin"));
}

// A value that is not a number of milliseconds leaves the minute and says so.
TEST(CollectReportData, UnreadableLimitIsIgnoredWithAWarning) {
    auto& f = fixture();
    auto& log = zyr_test::CapturedLog::install();
    const std::optional<std::string> saved_path =
        std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt;
    setenv("PATH", f.path_dir.c_str(), 1);
    // A zero, a negative number, a number with a unit and an empty value are each rejected. The
    // warning quotes the raw value back.
    for (const char* value : {"0", "-5", "12s", ""}) {
        SCOPED_TRACE(value);
        setenv("ZYR_REPORT_COMMAND_TIMEOUT_MS", value, 1);
        log.take();
        zyr_player::collect_report_data();
        const auto warnings = log.take_messages(platform::log::Level::Warn);
        const std::string ignored = "Ignoring ZYR_REPORT_COMMAND_TIMEOUT_MS=\"" + std::string(value) +
                                    "\": not a whole number of milliseconds above zero";
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), ignored), warnings.end())
            << testing::PrintToString(warnings);
    }
    set_env("PATH", saved_path);
    unsetenv("ZYR_REPORT_COMMAND_TIMEOUT_MS");
}

}  // namespace
