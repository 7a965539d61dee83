// The real binary: the parser's own exits, and the logging outputs of a start.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <ctime>
#include <map>
#include <regex>
#include <thread>

#include "tests/run_dir_support.h"
#include "tests/support/program.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using zyr_test::lines_of;

TEST(ParserExits, VersionNamesTheCommandWhateverTheProgramFileIsCalled) {
    zyr_test::XdgHome home;
    const fs::path renamed = home.root() / "player-copy";
    fs::create_symlink(zyr_test::binary_path(), renamed);
    for (const fs::path& program : {zyr_test::binary_path(), renamed}) {
        for (const char* option : {"--version", "-V"}) {
            auto result = zyr_test::run({program.string(), option}, home.env());
            EXPECT_EQ(result.status, 0) << program << option;
            EXPECT_EQ(result.out, "zyr_player 3.2.0\n");
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST(ParserExits, HelpOnStandardOutput) {
    zyr_test::XdgHome home;
    auto result = zyr_test::run({zyr_test::binary_path().string(), "--help"}, home.env());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Velmora ZYR Player 3.2.0 (released on 2025-03-05)\n\n", 0), 0u) << result.out;
    for (const char* part :
         {"Usage: zyr_player [OPTIONS] [URIS...]", "URI of the media to playback", "--export-bug-report ZIP_FILE",
          "Update the GStreamer registry", "Print help", "Print version"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
    // Logging had not started; the run directory made before parsing stays behind.
    EXPECT_FALSE(fs::exists(home.data_dir() / "log"));
    size_t runs = 0;
    for (const auto& entry : fs::directory_iterator(home.data_dir() / "proc"))
        if (entry.is_directory()) ++runs;
    EXPECT_EQ(runs, 1u);
}

class ParseErrors : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ParseErrors, EndWithStatusTwoAndAUsageLineOnStandardError) {
    zyr_test::XdgHome home;
    std::vector<std::string> argv = {zyr_test::binary_path().string()};
    argv.insert(argv.end(), GetParam().begin(), GetParam().end());
    auto result = zyr_test::run(argv, home.env());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Usage: zyr_player [OPTIONS] [URIS...]"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(home.data_dir() / "log"));
}

INSTANTIATE_TEST_SUITE_P(Startup, ParseErrors,
                         testing::Values(std::vector<std::string>{"--bogus"},
                                         std::vector<std::string>{"--export-bug-report"},
                                         std::vector<std::string>{"--update-registry", "--update-registry"},
                                         std::vector<std::string>{"a.mkv", "b\xff.mkv"}));

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A start of the real program, watched until logging has started: the outputs
// of logging are checked, whatever the program goes on to do.
class LoggingStart : public testing::Test {
protected:
    // Starts the program with standard output and error going to files, waits
    // until the link to the newest log names a file holding `awaited` `count`
    // times (or the program ends), then stops the program if it still runs.
    void start_and_watch(const std::string& awaited = "Log is written to", size_t count = 1) {
        const std::string out = (home_.root() / "stdout.txt").string();
        const std::string err = (home_.root() / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string program = zyr_test::binary_path().string();
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
        auto env_strings = home_.env();
        std::vector<char*> env;
        for (auto& e : env_strings) env.push_back(e.data());
        env.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int wait_status = 0;
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, &wait_status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::error_code ec;
            const auto target = fs::read_symlink(link(), ec);
            if (!ec && occurrences(zyr_test::read_file(target), awaited) >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
        }
        out_ = zyr_test::read_file(out);
        err_ = zyr_test::read_file(err);
    }

    fs::path log_dir() const { return home_.data_dir() / "log"; }
    fs::path link() const { return log_dir() / "zyr_player.log"; }

    zyr_test::XdgHome home_;
    std::string out_;
    std::string err_;
};

TEST_F(LoggingStart, WritesTheRunFileThePerRunFileAndTheLink) {
    start_and_watch();

    std::smatch match;
    ASSERT_TRUE(std::regex_search(out_, match, std::regex("^Log is written to '([^']*)'\n"))) << out_;
    const fs::path run_log = match[1].str();
    EXPECT_EQ(run_log.filename(), "zyr_player.log");
    EXPECT_EQ(run_log.parent_path().parent_path(), home_.data_dir() / "proc");

    ASSERT_TRUE(fs::is_symlink(link()));
    const fs::path per_run = fs::read_symlink(link());
    EXPECT_EQ(per_run.parent_path(), log_dir());
    EXPECT_TRUE(
        std::regex_match(per_run.filename().string(), std::regex(R"(zyr_player_\d{4}-\d\d-\d\d_\d\d_\d\d_\d\d\.log)")))
        << per_run;
    EXPECT_EQ(per_run.filename(), "zyr_player_" + run_log.parent_path().filename().string() + ".log");

    const auto lines = lines_of(zyr_test::read_file(per_run));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO [zyr_base::logging] ZYR Player 3.2.0");
    EXPECT_EQ(lines[1], "INFO [zyr_base::logging] Log is written to '" + run_log.string() + "'");
    // The run file, while the run directory exists, starts with the same records.
    if (fs::exists(run_log)) {
        const auto run_lines = lines_of(zyr_test::read_file(run_log));
        ASSERT_GE(run_lines.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(run_lines.begin(), run_lines.begin() + 2),
                  std::vector<std::string>(lines.begin(), lines.begin() + 2));
    }
    // Only warnings and errors reach the terminal.
    for (const auto& line : lines_of(err_)) {
        EXPECT_FALSE(std::regex_search(line, std::regex(R"(^(INFO|DEBUG|TRACE) \[)"))) << line;
    }
}

TEST_F(LoggingStart, PrunesToTheTwentyNewestFilesOfTheProgram) {
    fs::create_directories(log_dir());
    std::vector<std::string> old;
    for (int day = 1; day <= 24; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "zyr_player_2001-01-%02d_00_00_00.log", day);
        old.push_back(name);
        zyr_test::write_file(log_dir() / name, "old\n");
    }
    zyr_test::write_file(log_dir() / "other_2000-01-01_00_00_00.log", "x");
    fs::create_directory(log_dir() / "zyr_player_2000-01-01_00_00_00.log");
    fs::create_symlink(log_dir() / old.back(), link());

    start_and_watch("Removed logfile", 5);

    // 24 old files and the new one: the five oldest go.
    for (size_t i = 0; i < old.size(); ++i) EXPECT_EQ(fs::exists(log_dir() / old[i]), i >= 5) << old[i];
    EXPECT_TRUE(fs::exists(log_dir() / "other_2000-01-01_00_00_00.log"));
    EXPECT_TRUE(fs::is_directory(log_dir() / "zyr_player_2000-01-01_00_00_00.log"));
    const fs::path per_run = fs::read_symlink(link());
    EXPECT_NE(per_run.filename(), old.back());
    const std::string log = zyr_test::read_file(per_run);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NE(log.find("TRACE [zyr_base::logging] Removed logfile \"" + (log_dir() / old[i]).string() + "\"\n"),
                  std::string::npos)
            << old[i];
    }
}

struct LinkedLogCase {
    const char* name;
    bool unprivileged;
};

void PrintTo(const LinkedLogCase& value, std::ostream* os) { *os << value.name; }

class LinkedLogFolder : public testing::TestWithParam<LinkedLogCase> {};

// "log" a link to a folder of the user's holding logs of their own: the start
// stops and names the link, as for "proc", before any kept log is created,
// linked to or pruned there.
TEST_P(LinkedLogFolder, StopsTheStartAndChangesNothingOfTheUsers) {
    if (GetParam().unprivileged && zyr_test::reran_unprivileged()) return;
    zyr_test::RunDirHome home;
    const fs::path notes = home.xdg.root() / "notes";
    for (int i = 1; i <= 25; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "zyr_player_notes_%02d.log", i);
        zyr_test::write_file(notes / name, "note " + std::to_string(i));
    }
    zyr_test::write_file(notes / "zyr_player.log", "the user's own");
    zyr_test::write_file(notes / "zyr_player_2001-01-01_00_00_00.log", "named like a kept log");
    const std::vector<std::string> before = zyr_test::tree_of(notes);
    const fs::path link = home.xdg.data_dir() / "log";
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(notes, link);

    const auto result =
        zyr_test::run({zyr_test::binary_path().string(), "--export-bug-report", (home.xdg.root() / "r.zip").string()},
                      home.xdg.env());
    EXPECT_NE(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.err.find("Cannot create logging directory '" + link.string() +
                              "': it is a symbolic link, which is never followed"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(zyr_test::tree_of(notes), before);
    EXPECT_TRUE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(KeptLogs, LinkedLogFolder,
                         testing::Values(LinkedLogCase{"as_the_user", false}, LinkedLogCase{"unprivileged", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starts in one second each make a run directory of their own ("_001",
// "_002", ...); the log each keeps in the log directory takes its run's name,
// so no two runs write into one file.
TEST(KeptLogs, StartsInOneSecondEachKeepALogNamedAfterTheirRun) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the virtual display of the test run";
    zyr_test::RunDirHome home;
    // Another run holds the plain name of every second the starts can fall into.
    const zyr_test::LiveRunsForEverySecond held(home.proc, 120);

    // A session bus each, so that every start runs on as the owner of the
    // application id and keeps its run until the test has looked.
    constexpr size_t kStarts = 3;
    std::vector<std::unique_ptr<zyr_test::SessionBus>> buses;
    std::vector<std::unique_ptr<zyr_test::Started>> starts;
    for (size_t i = 0; i < kStarts; ++i) {
        buses.push_back(std::make_unique<zyr_test::SessionBus>());
        starts.push_back(std::make_unique<zyr_test::Started>(
            std::vector<std::string>{}, home.xdg.env({{"DBUS_SESSION_BUS_ADDRESS", buses.back()->address()}})));
    }
    const fs::path log_dir = home.xdg.data_dir() / "log";
    const auto kept_logs = [&] {
        std::vector<std::string> names;
        for (const std::string& name : zyr_test::entries_of(log_dir))
            if (!fs::is_symlink(log_dir / name)) names.push_back(name);
        return names;
    };
    // Each start has logged where its log is written; two in one file show as one file with two starts.
    const auto started = [&] {
        size_t logged = 0;
        for (const std::string& name : kept_logs())
            logged += occurrences(zyr_test::read_file(log_dir / name), "Log is written to '");
        return logged;
    };
    const bool all_logged = zyr_test::wait_until([&] { return started() >= kStarts; }, std::chrono::seconds(240));
    for (auto& start : starts) start->kill();
    ASSERT_TRUE(all_logged) << testing::PrintToString(kept_logs());

    std::vector<std::string> runs;
    for (const std::string& name : kept_logs()) {
        SCOPED_TRACE(name);
        const std::string log = zyr_test::read_file(log_dir / name);
        EXPECT_EQ(occurrences(log, "INFO [zyr_base::logging] ZYR Player 3.2.0\n"), 1u) << log;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(
            log, match, std::regex("Log is written to '" + home.proc.string() + "/([^/']*)/zyr_player.log'")))
            << log;
        const std::string run = match[1].str();
        EXPECT_EQ(name, "zyr_player_" + run + ".log");
        EXPECT_FALSE(held.holds(run)) << "the plain name is another run's";
        runs.push_back(run);
    }
    EXPECT_EQ(runs.size(), kStarts) << testing::PrintToString(runs);
}

// Short runs that end within their second: each one's run directory is gone
// before the next starts, but its kept log stays, and a later run must not
// take its name. Kept logs of ended runs are also there for the first seconds.
TEST(KeptLogs, ShortRunsInOneSecondEachKeepALogOfTheirOwn) {
    zyr_test::RunDirHome home;
    const fs::path log_dir = home.xdg.data_dir() / "log";
    std::map<std::string, std::string> ended;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 1; t <= now + 4; ++t) {
        const std::string name = "zyr_player_" + zyr_test::run_name(t) + ".log";
        ended[name] = "INFO [zyr_base::logging] ZYR Player 3.2.0\n";
        zyr_test::write_file(log_dir / name, ended[name]);
    }

    constexpr size_t kRuns = 6;
    for (size_t i = 0; i < kRuns; ++i) {
        const fs::path archive = home.xdg.root() / "r.zip";
        const auto result =
            zyr_test::run({zyr_test::binary_path().string(), "--export-bug-report", archive.string()}, home.xdg.env());
        ASSERT_EQ(result.status, 0) << result.err;
    }

    std::vector<std::string> runs;
    for (const std::string& name : zyr_test::entries_of(log_dir)) {
        if (fs::is_symlink(log_dir / name)) continue;
        SCOPED_TRACE(name);
        const std::string log = zyr_test::read_file(log_dir / name);
        if (ended.count(name)) {
            EXPECT_EQ(log, ended[name]) << "an ended run's log was written to again";
            continue;
        }
        EXPECT_EQ(occurrences(log, "INFO [zyr_base::logging] ZYR Player 3.2.0\n"), 1u) << log;
        runs.push_back(name);
    }
    EXPECT_EQ(runs.size(), kRuns) << testing::PrintToString(runs);
}

}  // namespace
