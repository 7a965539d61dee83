// Command capture, system information and the support mail links.
#include "zyr-investigator/src/misc.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"
#include "zyr-investigator/src/proc_dir.h"
#include "zyr-investigator/src/system_information.h"

namespace fs = std::filesystem;
namespace misc = zyr_investigator::misc;
using platform::log::Level;

namespace {

// Sets up misc once per test binary under a temporary directory and returns the run directory
// every test here writes into. The TempDir is static so the directory lasts as long as the
// process. Each test calls this before touching misc, so init has always run once before any
// command does.
const fs::path& run() {
    static zyr_test::TempDir dir;
    static const fs::path path = [] {
        // The init call sits inside the static initialiser, so later calls to run() never repeat
        // it. A repeated init aborts, as SecondInitStops shows.
        misc::init(dir / "zyrplayer");
        return zyr_investigator::proc_dir::run_dir();
    }();
    return path;
}

// The search restarts one character past each hit, so overlapping matches count: "aaa" holds "aa"
// twice. An empty part matches at every position from 0 to text.size(), giving text.size() + 1.
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(CommandCapture, PrintableFormListsTheSetVariablesInOrderOfNames) {
    // The fields are given in this order: program, arguments, environment.
    const misc::Command command{"gst-inspect-1.0", {"-a"}, {{"PATH", "/opt/gst/"}, {"GST_DEBUG", "3"}}};
    // Variables come first, sorted by name, so GST_DEBUG goes before PATH although it was given
    // after it. Every value, the program and each argument are double-quoted.
    EXPECT_EQ(misc::printable_form(command), R"(GST_DEBUG="3" PATH="/opt/gst/" "gst-inspect-1.0" "-a")");
}

TEST(CommandCapture, EachRunAppendsAHeaderAndItsOutputToBothFiles) {
    (void)run();
    // take() drops whatever earlier tests logged, so only this test's messages are checked.
    auto& log = zyr_test::CapturedLog::install();
    // The script writes one line to each stream and exits with status 3. This shows that a
    // non-zero exit status is not reported as a failure to run.
    const misc::Command command{"sh", {"-c", "echo out-$MARK; echo err-$MARK >&2; exit 3"}, {{"MARK", "1"}}};
    // The header is printable_form plus a newline, and it goes before each run's output in both
    // files.
    const std::string header = R"(MARK="1" "sh" "-c" "echo out-$MARK; echo err-$MARK >&2; exit 3")"
                               "\n";
    // The files are named after the program and are appended to across runs. Old ones are removed
    // first so that the two-run comparison is exact.
    fs::remove(run() / "sh_stdout.txt");
    fs::remove(run() / "sh_stderr.txt");
    log.take();
    misc::execute_command(command);
    // A second run appends rather than overwrites, so each file holds its header and output twice.
    misc::execute_command(command);
    EXPECT_EQ(zyr_test::read_file(run() / "sh_stdout.txt"), header + "out-1\n" + header + "out-1\n");
    EXPECT_EQ(zyr_test::read_file(run() / "sh_stderr.txt"), header + "err-1\n" + header + "err-1\n");
    EXPECT_TRUE(log.take_messages(Level::Warn).empty());  // a failure status is not a failure to run
}

TEST(CommandCapture, MissingProgramLeavesOnlyTheHeadersAndWarns) {
    (void)run();
    auto& log = zyr_test::CapturedLog::install();
    log.take();
    // The environment is empty, so the header has no variable prefix.
    misc::execute_command({"zyr-no-such-program", {"-a"}, {}});
    // The header is written even when the program cannot start, and nothing follows it in either
    // file.
    EXPECT_EQ(zyr_test::read_file(run() / "zyr-no-such-program_stdout.txt"), "\"zyr-no-such-program\" \"-a\"\n");
    EXPECT_EQ(zyr_test::read_file(run() / "zyr-no-such-program_stderr.txt"), "\"zyr-no-such-program\" \"-a\"\n");
    // The OS error is attached as a cause under "Caused by:", below the start failure.
    EXPECT_EQ(log.take_messages(Level::Warn),
              std::vector<std::string>{"Cannot execute command: Cannot start \"zyr-no-such-program\"\n\nCaused "
                                       "by:\n    No such file or directory (os error 2)"});
}

// Whether the process runs: a zombie waiting for its parent does not count.
bool alive(const std::string& pid) {
    std::error_code ec;
    const fs::path stat = fs::path("/proc") / pid / "stat";
    // An empty pid, as first_line gives for an id file not yet written, counts as not running. So
    // does a pid with no stat file.
    if (pid.empty() || !fs::exists(stat, ec)) return false;
    const std::string text = zyr_test::read_file(stat);
    // In stat, the command name sits in parentheses and may itself contain ") ", so the last ") "
    // is searched for. The state letter follows it: Z is a zombie and X is dead.
    const auto state = text.rfind(") ");
    return state != std::string::npos && text[state + 2] != 'Z' && text[state + 2] != 'X';
}

bool gone_soon(const std::string& pid) {
    // Polls up to 200 times at 10 ms, about two seconds, before the final check.
    for (int i = 0; i < 200 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !alive(pid);
}

std::string first_line(const fs::path& file) {
    std::error_code ec;
    // Returns "" for a file that does not exist yet, which callers read as "no id written".
    if (!fs::exists(file, ec)) return "";
    const std::string text = zyr_test::read_file(file);
    // With no newline, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('\n'));
}

// A program that starts a child of its own, as gst-inspect-1.0 starts plug-in
// scanners, and writes both ids into `dir`; `script` is what it does then.
misc::Command stand_in(const fs::path& dir, const std::string& script) {
    // Removes the outputs of earlier runs and the old id files, so an id left over from a previous
    // case is never taken for this one.
    fs::remove(run() / "sh_stdout.txt");
    fs::remove(run() / "sh_stderr.txt");
    fs::remove(dir / "leader");
    fs::remove(dir / "child");
    // dir is passed after the script, so sh sees it as $0. $! is the backgrounded sleep and $$ is
    // the shell, and wait keeps the shell running until it is ended. The script goes first, so a
    // trap it sets is inherited by the sleep as well. In that case neither process yields to
    // SIGTERM.
    return {
        "sh", {"-c", script + " sleep 1000 & echo $! > \"$0/child\"; echo $$ > \"$0/leader\"; wait", dir.string()}, {}};
}

TEST(CommandCapture, ProgramPastItsLimitIsEndedWithWhatItStarted) {
    (void)run();
    zyr_test::TempDir dir;
    auto& log = zyr_test::CapturedLog::install();
    struct Case {
        const char* name;
        std::string script;  // before the child starts
    };
    // One program ends on SIGTERM and one ignores it. In both, the program and its child must be
    // ended.
    for (const Case& c : {Case{"ends on SIGTERM", ""}, Case{"ignores SIGTERM", "trap '' TERM;"}}) {
        SCOPED_TRACE(c.name);
        misc::Command command = stand_in(dir.path(), c.script);
        // 300 ms is far below the sleep of 1000 s, so only the limit can end the run.
        command.time_limit = std::chrono::milliseconds(300);
        log.take();
        misc::execute_command(command);
        const std::string ended = "\"sh\" was ended after its time limit of 300 ms";
        const std::string err = zyr_test::read_file(run() / "sh_stderr.txt");
        // The notice comes after the program's own stderr, on its own line, and is also the only
        // warning logged.
        EXPECT_TRUE(err.ends_with("\n" + ended + "\n")) << err;
        EXPECT_EQ(log.take_messages(Level::Warn), std::vector<std::string>{ended});
        // A non-empty leader id shows that the script ran before it was ended, so gone_soon checks
        // a real process.
        EXPECT_FALSE(first_line(dir / "leader").empty());
        EXPECT_TRUE(gone_soon(first_line(dir / "leader")));
        EXPECT_TRUE(gone_soon(first_line(dir / "child"))) << "the program's own child outlived it";
    }

    // In time: nothing is added and nothing is ended.
    misc::Command quick{"sh", {"-c", "echo quick"}, {}, std::chrono::milliseconds(10'000)};
    fs::remove(run() / "sh_stdout.txt");
    fs::remove(run() / "sh_stderr.txt");
    misc::execute_command(quick);
    // When the limit is not reached, stdout holds only the header and the output, and stderr holds
    // only the header.
    EXPECT_EQ(zyr_test::read_file(run() / "sh_stdout.txt"), misc::printable_form(quick) + "\nquick\n");
    EXPECT_EQ(zyr_test::read_file(run() / "sh_stderr.txt"), misc::printable_form(quick) + "\n");
    EXPECT_TRUE(log.take_messages(Level::Warn).empty());
}

// The report dialog cancels its job when the program quits: the command ends
// then, whatever its limit.
TEST(CommandCapture, CancellingTheThreadsCurrentCancellableEndsTheProgram) {
    (void)run();
    zyr_test::TempDir dir;
    auto& log = zyr_test::CapturedLog::install();
    log.take();
    const misc::Command command = stand_in(dir.path(), "");
    // The cancellable reaches execute_command only as the worker thread's current cancellable,
    // never as an argument.
    GCancellable* cancellable = g_cancellable_new();
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        g_cancellable_push_current(cancellable);
        misc::execute_command(command);
        g_cancellable_pop_current(cancellable);
        returned = true;
    });
    // Waits up to 30 s for the child id. That id is written only after the sleep has started, so
    // afterwards the command is known to be running.
    for (int i = 0; i < 3000 && first_line(dir / "child").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(first_line(dir / "child").empty());
    // The worker is still blocked in execute_command, and only the cancel below lets it return.
    EXPECT_FALSE(returned);
    g_cancellable_cancel(cancellable);
    // If cancelling did not end the program, this join would wait out the 1000 s sleep.
    worker.join();
    // Released only after join, because the worker pushes and pops the same object.
    g_object_unref(cancellable);
    const std::string ended = "\"sh\" was ended because the report was cancelled";
    EXPECT_TRUE(zyr_test::read_file(run() / "sh_stderr.txt").ends_with("\n" + ended + "\n"));
    EXPECT_EQ(log.take_messages(Level::Warn), std::vector<std::string>{ended});
    EXPECT_TRUE(gone_soon(first_line(dir / "child")));
}

TEST(RunLock, IsNotInheritedByChildProcesses) {
    (void)run();
    // A child that outlived a crash would otherwise keep the dead run locked.
    int lock_fds = 0;
    // Walks this process's open descriptors and keeps those whose link target is named run.lock.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(fd.path(), ec);
        // A descriptor can close between the listing and the read, for example the one the
        // iterator itself uses, so read errors skip it.
        if (ec || target.filename() != "run.lock") continue;
        ++lock_fds;
        const std::string info = zyr_test::read_file(fs::path("/proc/self/fdinfo") / fd.path().filename());
        const auto at = info.find("flags:");
        ASSERT_NE(at, std::string::npos) << info;
        // The fdinfo flags field is octal, hence base 8. stoul skips the whitespace after
        // "flags:".
        const unsigned long flags = std::stoul(info.substr(at + 6), nullptr, 8);
        EXPECT_NE(flags & 02000000, 0u) << "run.lock is open without O_CLOEXEC: " << info;
    }
    // Exactly one descriptor must hold the lock.
    EXPECT_EQ(lock_fds, 1);
}

TEST(SystemInformation, EachCallAppendsOneBlock) {
    (void)run();
    auto& log = zyr_test::CapturedLog::install();
    log.take();
    misc::write_system_information();
    misc::write_system_information();
    const std::string text = zyr_test::read_file(run() / "sysinfo.txt");
    // Each call adds exactly one block, and each block opens with "=> system:" and holds one "=>
    // components:" section.
    EXPECT_EQ(count_of(text, "=> system:\n"), 2u);
    EXPECT_EQ(count_of(text, "=> components:\n"), 2u);
    // The file begins with a block header, with nothing before the first block.
    EXPECT_TRUE(text.starts_with("=> system:\ntotal memory: ")) << text;
    EXPECT_TRUE(log.take_messages(Level::Warn).empty());

    // read() is checked on the live machine. Memory and CPU counts must be non-zero, and the
    // kernel version must be known.
    const auto info = zyr_investigator::system_information::read();
    EXPECT_GT(info.total_memory, 0u);
    EXPECT_GT(info.cpus, 0u);
    EXPECT_TRUE(info.kernel_version.has_value());
}

TEST(SystemInformation, BlockLayout) {
    zyr_investigator::system_information::SystemInformation info;
    info.total_memory = 8000;
    // Used memory is printed as total minus available: 8000 - 3000 = 5000.
    info.available_memory = 3000;
    info.name = "Debian GNU/Linux";
    info.kernel_version = "6.1.0-18-amd64";
    info.os_version = "12";
    info.host_name = "box";
    info.cpus = 4;
    // Swap is left unset and prints as 0, the long OS version prints as None, and set optionals
    // print in the Some("...") form. The last two disk values print as "500/1000 B".
    info.disks.push_back({"/dev/sda1", "ext4", "SSD", false, 1024, 2048, "/", 500, 1000});
    info.networks.push_back({"lo", 10, 20});
    // The critical value of 100.0 prints as "100", and absent sensor values print as "unknown".
    info.sensors.push_back({"coretemp Core 0", 41.5, 41.5, 100.0});
    info.sensors.push_back({"acpitz", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(zyr_investigator::system_information::compose(info),
              "=> system:\n"
              "total memory: 8000 bytes\n"
              "used memory : 5000 bytes\n"
              "total swap  : 0 bytes\n"
              "used swap   : 0 bytes\n"
              "System name:             Some(\"Debian GNU/Linux\")\n"
              "System kernel version:   Some(\"6.1.0-18-amd64\")\n"
              "System OS version:       Some(\"12\")\n"
              "System long OS version:  None\n"
              "System host name:        Some(\"box\")\n"
              "NB CPUs: 4\n"
              "=> disks:\n"
              "Disk(\"/dev/sda1\")[FS: \"ext4\"][Type: SSD][removable: no][I/O: read 1024 B, written 2048 B] mounted "
              "on \"/\": 500/1000 B\n"
              "=> networks:\n"
              "lo: 10 B (down) / 20 B (up)\n"
              "=> components:\n"
              "coretemp Core 0 temperature: 41.5°C (max: 41.5°C / critical: 100°C)\n"
              "acpitz temperature: unknown (max: unknown / critical: unknown)\n");
}

TEST(SupportMailLink, SubjectAndBodyArePercentEncoded) {
    // Spaces become %20, the comma %2C, newlines %0A and "!" %21.
    const std::string body =
        "Hello%20Velmora%20Support%2C%0A%0A%0AI%20would%20like%20get%20assistance%20for%20ZYR%20Player.%0A%0AThanks%21";
    // Inside the HTML attribute, the & between subject and body is written as &amp;.
    EXPECT_EQ(misc::report_support_mail_link("ZYR Player"),
              "<a href=\"mailto:support@velmora.com?subject=Report%20file%20for%20ZYR%20Player&amp;body=" + body +
                  "\">support@velmora.com</a>");
    // The two links differ only in their subject.
    EXPECT_EQ(misc::problem_report_support_mail_link("ZYR Player"),
              "<a href=\"mailto:support@velmora.com?subject=Problem%20report%20file%20for%20ZYR%20Player&amp;body=" +
                  body + "\">support@velmora.com</a>");
}

TEST(MiscDeathTest, SecondInitStops) {
    (void)run();
    // run() first, so the one init has already happened. Any further init aborts with its path in
    // the message.
    EXPECT_DEATH(misc::init("/elsewhere"), "Already initialized: \"/elsewhere\"");
}

}  // namespace
