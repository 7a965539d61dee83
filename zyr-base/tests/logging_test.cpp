/*
 * Tests the logger from formatting to start-up: record formatting, module-level filtering,
 * per-output filters, whole-line writes under eight threads, pruning, path display and init.
 * Dispatcher tests feed records straight to a Dispatcher with memory, pipe or file outputs.
 * Pruning tests build a temporary log directory of kept logs and look-alikes and check what
 * survives. init sets process-wide state and may run once, so each Init test starts it inside an
 * EXPECT_EXIT or EXPECT_DEATH child and inspects the files from the parent.
 */
#include "zyr-base/src/logging.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"
#include "zyr-base/src/about.h"
#include "zyr-base/src/misc.h"
#include "zyr_version.h"

namespace {

namespace fs = std::filesystem;
using platform::log::Level;
using platform::log::LevelFilter;
using platform::log::Record;
using zyr_base::logging::Dispatcher;
using zyr_base::logging::LoggingConfig;

// getline drops each '\n', and a text ending in one gives no empty last line, so the count equals
// the records written.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An empty message still keeps the space after the bracket, as the third case shows.
TEST(FormatRecord, LevelTargetMessage) {
    EXPECT_EQ(zyr_base::logging::format_record({Level::Error, "zyr_player", "boom"}), "ERROR [zyr_player] boom");
    EXPECT_EQ(zyr_base::logging::format_record({Level::Warn, "gst::x", "w"}), "WARN [gst::x] w");
    EXPECT_EQ(zyr_base::logging::format_record({Level::Trace, "a::b", ""}), "TRACE [a::b] ");
}

struct FilterCase {
    const char* target;
    Level level;
    bool kept;
};

void PrintTo(const FilterCase& value, std::ostream* os) {
    *os << value.target << " " << platform::log::level_name(value.level);
}

class ModuleLevels : public testing::TestWithParam<FilterCase> {};

TEST_P(ModuleLevels, ApplyToTheModuleAndEverythingBelowIt) {
    // The second entry for platform::pango_markup replaces the first, leaving Warn. A target uses
    // its most specific entry: "zyr_player::app" gets Trace, while "zyr_player::application" is
    // not below it and falls to "zyr_player" at Info, so Debug is dropped.
    // "platform::pango_markupx" shares only a text prefix, so the global Debug applies and lets
    // Debug through.
    const LoggingConfig config = LoggingConfig{.level = LevelFilter::Debug}
                                     .level_for("platform::pango_markup", LevelFilter::Error)
                                     .level_for("platform::pango_markup", LevelFilter::Warn)  // the last call wins
                                     .level_for("zyr_player", LevelFilter::Info)
                                     .level_for("zyr_player::app", LevelFilter::Trace);
    const Dispatcher dispatcher(config);
    EXPECT_EQ(dispatcher.enabled(GetParam().level, GetParam().target), GetParam().kept);
    // The app entry at Trace lifts the highest passable level above the global Debug.
    EXPECT_EQ(config.max_level(), LevelFilter::Trace);
}

INSTANTIATE_TEST_SUITE_P(Logging, ModuleLevels,
                         testing::Values(FilterCase{"platform::pango_markup", Level::Debug, false},
                                         FilterCase{"platform::pango_markup", Level::Warn, true},
                                         FilterCase{"platform::pango_markup::parser", Level::Info, false},
                                         FilterCase{"platform::pango_markup::parser", Level::Warn, true},
                                         FilterCase{"platform::pango_markupx", Level::Debug,
                                                    true},  // a sibling, not below
                                         FilterCase{"platform", Level::Debug, true},
                                         FilterCase{"platform", Level::Trace, false},  // global level
                                         FilterCase{"zyr_player", Level::Debug, false},
                                         FilterCase{"zyr_player::app", Level::Trace, true},  // the more specific entry
                                         FilterCase{"zyr_player::application", Level::Debug, false}));

// Collects every line written to it.
class MemoryOutput final : public zyr_base::logging::Output {
public:
    // Holds the caller's string by pointer, so that string must outlive the output and its
    // dispatcher.
    explicit MemoryOutput(std::string* text) : text_(text) {}

protected:
    void write_bytes(std::string_view bytes) override { text_->append(bytes); }

private:
    std::string* text_;
};

TEST(Dispatcher, EachOutputGetsTheLevelsItsFilterPasses) {
    std::string all, terminal;
    // The Off entry for "quiet" drops every record below it, even an Error, before any output sees
    // it.
    Dispatcher dispatcher(LoggingConfig{}.level_for("quiet", LevelFilter::Off));
    dispatcher.add_output(std::make_unique<MemoryOutput>(&all));
    // This output passes only Error and Warn; the first keeps the default Trace filter.
    dispatcher.add_output(std::make_unique<MemoryOutput>(&terminal), LevelFilter::Warn);
    for (Level level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace})
        dispatcher.log(Record{level, "m", "x"});
    dispatcher.log(Record{Level::Error, "quiet::inner", "dropped"});
    // Each record becomes one line ending in "\n", in the order of the calls.
    EXPECT_EQ(all, "ERROR [m] x\nWARN [m] x\nINFO [m] x\nDEBUG [m] x\nTRACE [m] x\n");
    EXPECT_EQ(terminal, "ERROR [m] x\nWARN [m] x\n");
}

// Eight threads log long lines at once into a pipe (writes above the pipe's
// atomic size interleave unless each output serialises whole lines) and into a file.
TEST(Dispatcher, EightThreadsNeverTearALine) {
    constexpr int kThreads = 8;
    constexpr int kRecords = 200;
    zyr_test::TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string piped;
    // The reader drains the pipe while the writers run; otherwise they would block once the pipe's
    // buffer filled. It stops at end of file, after fds[1] is closed.
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, static_cast<size_t>(n));
    });
    {
        // The dispatcher lives in this block so that it and its FileOutput are destroyed, closing
        // the file, before either text is checked.
        Dispatcher dispatcher{LoggingConfig{}};
        // FdOutput does not own fds[1]; it is closed by hand below.
        dispatcher.add_output(std::make_unique<zyr_base::logging::FdOutput>(fds[1]));
        auto file = zyr_base::logging::FileOutput::open(dir / "run.log");
        ASSERT_TRUE(file);
        dispatcher.add_output(std::move(file).value());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                // Each body is 20000 copies of the thread's own letter, so a torn line shows
                // another thread's letter.
                const std::string body(20000, static_cast<char>('a' + t));
                for (int i = 0; i < kRecords; ++i)
                    dispatcher.log(Record{Level::Info, "t", std::to_string(t) + ":" + std::to_string(i) + ":" + body});
            });
        }
        for (auto& thread : threads) thread.join();
    }
    // Closing the only write end gives the reader end of file, so its join returns.
    close(fds[1]);
    reader.join();
    close(fds[0]);

    // The same checks apply to what went through the pipe and to the file.
    for (const std::string& text : {piped, zyr_test::read_file(dir / "run.log")}) {
        const auto lines = lines_of(text);
        ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
        // next[t] is the record index expected next from thread t, so each thread's lines must
        // appear in the order it logged them.
        std::vector<int> next(kThreads, 0);
        for (const auto& line : lines) {
            ASSERT_EQ(line.rfind("INFO [t] ", 0), 0u) << line.substr(0, 40);
            // Offset 9 is the first character after "INFO [t] ", the thread's digit; eight threads
            // keep it to one digit.
            const int t = line[9] - '0';
            ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 40);
            const std::string expected =
                "INFO [t] " + std::to_string(t) + ":" + std::to_string(next[t]++) + ":" + std::string(20000, 'a' + t);
            ASSERT_EQ(line, expected) << "torn or out-of-order line of thread " << t;
        }
    }
}

// The pruning of the log directory, with files that must survive it.
struct PruneCase {
    const char* name;
    int files;    // per-run files of the program, one per day from 2025-01-01
    int current;  // index of this run's own file among them, or -1
    // How many of the per-run files must remain, this run's own included.
    int expected_kept;
};

// Test names and failure messages show the case by its name.
void PrintTo(const PruneCase& value, std::ostream* os) { *os << value.name; }

class Pruning : public testing::TestWithParam<PruneCase> {};

// Index 30 gives month 02, day 03: 28 days a month keep every day valid, and zero padding makes
// the names sort in index order.
std::string day_file(int index) {
    char name[64];
    std::snprintf(name, sizeof name, "zyr_player_2025-%02d-%02d_10_00_00.log", 1 + index / 28, 1 + index % 28);
    return name;
}

TEST_P(Pruning, KeepsTheTwentyNewestFilesOfTheProgram) {
    const auto& param = GetParam();
    zyr_test::TempDir dir;
    for (int i = 0; i < param.files; ++i) zyr_test::write_file(dir / day_file(i), "x");
    // Distractors: another program's log, a non-log file, a directory named like an old log,
    // the link to the newest log and a link named like an old log.
    zyr_test::write_file(dir / "other_2000-01-01_00_00_00.log", "x");
    zyr_test::write_file(dir / "zyr_player_2000-01-01_00_00_00.txt", "x");
    // A directory named like a kept log must survive, since only regular files count.
    fs::create_directory(dir / "zyr_player_2000-01-02_00_00_00.log");
    if (param.files > 0) {
        // Both links point at the newest file and must survive as links.
        fs::create_symlink(dir / day_file(param.files - 1), dir / "zyr_player.log");
        fs::create_symlink(dir / day_file(param.files - 1), dir / "zyr_player_2000-01-03_00_00_00.log");
    }
    // With current at -1 the path matches no kept-log name, so no file is protected.
    const fs::path current = param.current >= 0 ? dir / day_file(param.current) : dir / "zyr_player_none.log";

    ASSERT_TRUE(zyr_base::logging::prune_log_files(dir.path(), "zyr_player", current).ok());

    std::vector<std::string> kept;
    for (int i = 0; i < param.files; ++i)
        if (fs::exists(dir / day_file(i))) kept.push_back(day_file(i));
    ASSERT_EQ(static_cast<int>(kept.size()), param.expected_kept);
    // The newest survive (and this run's own file, wherever it sorts).
    std::vector<std::string> expected;
    // This run's file is listed first when it falls among those that would otherwise go, and then
    // takes one of the kept places. In current_sorts_oldest, 24 files keep 20: index 0 is below 24
    // - 20 = 4, so the expected list is index 0 followed by indexes 5 to 23.
    if (param.current >= 0 && param.current < param.files - param.expected_kept)
        expected.push_back(day_file(param.current));
    for (int i = param.files - param.expected_kept + static_cast<int>(expected.size()); i < param.files; ++i)
        expected.push_back(day_file(i));
    EXPECT_EQ(kept, expected);

    EXPECT_TRUE(fs::exists(dir / "other_2000-01-01_00_00_00.log"));
    EXPECT_TRUE(fs::exists(dir / "zyr_player_2000-01-01_00_00_00.txt"));
    EXPECT_TRUE(fs::is_directory(dir / "zyr_player_2000-01-02_00_00_00.log"));
    if (param.files > 0) {
        EXPECT_TRUE(fs::is_symlink(dir / "zyr_player.log"));
        EXPECT_TRUE(fs::is_symlink(dir / "zyr_player_2000-01-03_00_00_00.log"));
    }
}

// Nineteen and twenty are at or under the limit of twenty, so nothing goes; twenty-four and
// twenty-five lose four and five files.
INSTANTIATE_TEST_SUITE_P(Logging, Pruning,
                         testing::Values(PruneCase{"empty", 0, -1, 0}, PruneCase{"nineteen", 19, 18, 19},
                                         PruneCase{"twenty", 20, 19, 20}, PruneCase{"twenty_four", 24, 23, 20},
                                         PruneCase{"twenty_five", 25, 24, 20},
                                         // The clock went back: this run's file has the oldest name.
                                         PruneCase{"current_sorts_oldest", 24, 0, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs of one second are told apart by a suffix: the plain name came first,
// then _001, _002, ... and all of them before the next second.
TEST(Pruning, RunsOfOneSecondGoInTheOrderTheyStarted) {
    zyr_test::TempDir dir;
    std::vector<std::string> names;
    // Two seconds, each with a plain name and ten suffixed ones, give 22 names listed oldest
    // first.
    for (const char* second : {"10_00_00", "10_00_01"}) {
        names.push_back(std::string("zyr_player_2025-03-05_") + second + ".log");
        for (int n = 1; n <= 10; ++n) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_%03d", n);
            names.push_back(std::string("zyr_player_2025-03-05_") + second + suffix + ".log");
        }
    }
    // Written newest first, so the order on disk is no help.
    for (auto it = names.rbegin(); it != names.rend(); ++it) zyr_test::write_file(dir / *it, "x");

    ASSERT_TRUE(zyr_base::logging::prune_log_files(dir.path(), "zyr_player", dir / names.back()).ok());

    // Of 22 files, the two oldest go: the first second's plain name and its _001.
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(fs::exists(dir / names[i]), i >= 2) << names[i];
}

// Logs of the user's, or of a tool, that share the program's prefix are not
// the program's kept logs, whatever their number and wherever they sort.
TEST(Pruning, TakesOnlyTheNamesTheProgramGivesItsKeptLogs) {
    // None of these nine names passes the run-name check, whatever prefix it shares.
    const std::vector<std::string> strays = {
        "zyr_player_0_notes.log",                  // sorts before every kept log
        "zyr_player_1999-01-01.log",               // a date alone
        "zyr_player_2000-01-01_00_00_00_000.log",  // a number no run is given
        "zyr_player_2000-01-01_00_00_00_1.log",    // a failed run's number, not a log's
        "zyr_player_2000-01-01_00_00_00_0001.log",
        "zyr_player_2000-01-01_00_00_00.log.log",
        "zyr_player2000-01-01_00_00_00.log",
        "zyr_player_2000-01-0a_00_00_00.log",
        "zyr_player_notes_01.log",
    };
    zyr_test::TempDir dir;
    for (const std::string& stray : strays) zyr_test::write_file(dir / stray, "the user's own");
    // 21 kept logs against a limit of 20, with the newest as this run's file, so only index 0
    // goes.
    for (int i = 0; i < 21; ++i) zyr_test::write_file(dir / day_file(i), "x");

    ASSERT_TRUE(zyr_base::logging::prune_log_files(dir.path(), "zyr_player", dir / day_file(20)).ok());

    for (const std::string& stray : strays) EXPECT_EQ(zyr_test::read_file(dir / stray), "the user's own") << stray;
    for (int i = 0; i < 21; ++i) EXPECT_EQ(fs::exists(dir / day_file(i)), i > 0) << day_file(i);
}

// A link in place of the log directory leads to a folder of someone else's,
// whose files may well be named as kept logs are.
TEST(Pruning, ALinkedDirectoryIsNotGoneThrough) {
    zyr_test::TempDir dir;
    const fs::path mine = dir / "mine";
    for (int i = 0; i < 25; ++i) zyr_test::write_file(mine / day_file(i), "mine");
    const std::vector<std::string> before = zyr_test::tree_of(mine);
    // The link is the very directory passed in, so the listing is refused before any name inside
    // it is read.
    fs::create_directory_symlink(mine, dir / "log");

    auto status = zyr_base::logging::prune_log_files(dir / "log", "zyr_player", dir / "log" / day_file(24));
    ASSERT_FALSE(status.ok());
    // joined() appends the reason to the message after ": ".
    EXPECT_EQ(status.error().joined(), "Cannot list log directory '" + (dir / "log").string() +
                                           "': it is a symbolic link, which is never followed");
    EXPECT_EQ(zyr_test::tree_of(mine), before);
}

TEST(Pruning, UnlistableDirectoryIsAnError) {
    zyr_test::TempDir dir;
    // The directory does not exist, so the listing fails with ENOENT.
    auto status = zyr_base::logging::prune_log_files(dir / "missing", "zyr_player", dir / "missing" / "x.log");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Cannot list log directory '" + (dir / "missing").string() + "'");
    // chain().at(1) is the operating-system cause beneath the top message.
    EXPECT_EQ(status.error().chain().at(1), "No such file or directory (os error 2)");
}

TEST(DisplayPath, ReplacesInvalidUtf8) {
    // The lone 0xff byte becomes the replacement character's three bytes, while the valid two-byte
    // sequence after "b/" is kept as is.
    EXPECT_EQ(zyr_base::logging::display_path("/tmp/a\xff"
                                              "b/\xc3\xa4.log"),
              "/tmp/a\xEF\xBF\xBD"
              "b/\xc3\xa4.log");
}

// init() sets process-wide state, so each start runs in a child process.
class Init : public testing::Test {
protected:
    // HOME and XDG_DATA_HOME point into the temporary directory, so kept logs land under log_dir()
    // below. Must run in a child, because about::init and logging::init may each run only once per
    // process; exit code 3 marks a failed start.
    void start_in_child(LoggingConfig config) {
        setenv("HOME", (dir_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
        auto status = zyr_base::logging::init(std::move(config), run_dir());
        if (!status.ok()) _exit(3);
    }
    // Named as the second start within one second names its run.
    fs::path run_dir() const { return dir_ / "proc" / "2025-03-05_10_43_42_001"; }
    // data/<project dir name>/log, matching the XDG_DATA_HOME that start_in_child sets.
    fs::path log_dir() const { return dir_ / "data" / "zyrplayer" / "log"; }

    zyr_test::TempDir dir_;
};

// Only the Warn line reaches standard error, and the regex must match it whole. The
// platform::pango_markup Debug record is dropped by its Warn entry, while the other Debug record
// passes the global Trace and reaches the file.
TEST_F(Init, WritesTheRunFileTheLogDirectoryFileAndTheLink) {
    EXPECT_EXIT(
        {
            start_in_child(LoggingConfig{}.level_for("platform::pango_markup", LevelFilter::Warn));
            ZLOG_DEBUG("zyr_player::app", "debug record");
            ZLOG_DEBUG("platform::pango_markup", "parser chatter");
            ZLOG_WARN("zyr_player::app", "warn record");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^WARN \\[zyr_player::app\\] warn record\n$");

    // The run's log opens with two INFO lines from init: the app name with its version, then this
    // file's path.
    const std::string run_log = zyr_test::read_file(run_dir() / "zyr_player.log");
    EXPECT_EQ(run_log,
              "INFO [zyr_base::logging] ZYR Player 3.2.0\n"
              "INFO [zyr_base::logging] Log is written to '" +
                  (run_dir() / "zyr_player.log").string() +
                  "'\n"
                  "DEBUG [zyr_player::app] debug record\n"
                  "WARN [zyr_player::app] warn record\n");
    const fs::path link = log_dir() / "zyr_player.log";
    ASSERT_TRUE(fs::is_symlink(link));
    // The link in the log directory holds an absolute path to this run's kept log.
    const fs::path target = fs::read_symlink(link);
    EXPECT_TRUE(target.is_absolute());
    // The kept log takes the run's name, so runs of one second never share one.
    EXPECT_EQ(target, log_dir() / "zyr_player_2025-03-05_10_43_42_001.log");
    EXPECT_EQ(zyr_test::read_file(target), run_log);
}

// With both outputs off, standard error stays empty and the log directory is never created, but
// the run's file is still written.
TEST_F(Init, SwitchedOffOutputsStaySilent) {
    EXPECT_EXIT(
        {
            start_in_child(LoggingConfig{.disable_stderr = true, .disable_log_dir = true});
            ZLOG_ERROR("zyr_player", "error record");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
    EXPECT_NE(zyr_test::read_file(run_dir() / "zyr_player.log").find("ERROR [zyr_player] error record\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(log_dir()));
}

TEST_F(Init, FailuresStopTheProcess) {
    // A regular file where the run directory's parent should be makes the first start fail with
    // ENOTDIR.
    zyr_test::write_file(dir_ / "file", "x");
    EXPECT_DEATH(
        {
            setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
            zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
            (void)zyr_base::logging::init(LoggingConfig{}, dir_ / "file" / "run");
        },
        "Cannot create logging directory '" + (dir_ / "file" / "run").string() +
            "': Not a directory \\(os error 20\\)");

    // A directory in place of the run's log file makes the open fail with EISDIR.
    fs::create_directories(run_dir() / "zyr_player.log");
    EXPECT_DEATH(start_in_child(LoggingConfig{}), "Cannot open log file '" + (run_dir() / "zyr_player.log").string() +
                                                      "': Is a directory \\(os error 21\\)");
    fs::remove(run_dir() / "zyr_player.log");

    // A second init within one process stops it with "Cannot start logging".
    EXPECT_DEATH(
        {
            start_in_child(LoggingConfig{.disable_stderr = true});
            (void)zyr_base::logging::init(LoggingConfig{.disable_stderr = true}, run_dir());
        },
        "Cannot start logging");
}

// As for a file in its place: the start stops and names it, before any kept
// log is created, linked to or pruned in the folder it leads to.
TEST_F(Init, ALinkedLogDirectoryStopsTheStartAndNothingGoesThroughIt) {
    const fs::path mine = dir_ / "mine";
    // The linked folder holds a file with the link's name and 25 kept-log names, any of which a
    // start through the link could replace or prune.
    zyr_test::write_file(mine / "zyr_player.log", "the user's own");
    for (int i = 0; i < 25; ++i) zyr_test::write_file(mine / day_file(i), "mine");
    const std::vector<std::string> before = zyr_test::tree_of(mine);
    // Only the parent is created, so the link can stand where the log directory belongs.
    fs::create_directories(log_dir().parent_path());
    fs::create_directory_symlink(mine, log_dir());

    EXPECT_DEATH(
        start_in_child(LoggingConfig{.disable_stderr = true}),
        "Cannot create logging directory '" + log_dir().string() + "': it is a symbolic link, which is never followed");
    // Nothing in the linked folder was created, replaced or removed.
    EXPECT_EQ(zyr_test::tree_of(mine), before);
    EXPECT_TRUE(fs::is_symlink(log_dir()));
}

TEST_F(Init, UnlistableLogDirectoryIsReturnedWithTheLoggerRunning) {
    if (zyr_test::reran_unprivileged()) return;
    // A log directory without read permission can be created into but not listed.
    fs::create_directories(log_dir());
    // Write and search without read: the start can create its kept log and link there but cannot
    // list the directory to prune it.
    fs::permissions(log_dir(), fs::perms::owner_write | fs::perms::owner_exec);
    // A process that ignores permission bits could list it, so the case cannot be set up.
    if (access(log_dir().c_str(), R_OK) == 0) GTEST_SKIP() << "running with permissions that ignore modes";
    // init returns the listing error with the logger already running, so the error logged here
    // reaches the run's file; a start that reports success exits 1.
    EXPECT_EXIT(
        {
            setenv("HOME", (dir_ / "home").c_str(), 1);
            setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
            zyr_base::about::init("com", "Velmora", "ZYR Player", "zyr_player", ZYR_VERSION);
            auto status = zyr_base::logging::init(LoggingConfig{.disable_stderr = true}, run_dir());
            if (status.ok()) std::exit(1);
            ZLOG_ERROR("zyr_player", status.error().joined());
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_NE(zyr_test::read_file(run_dir() / "zyr_player.log")
                  .find("ERROR [zyr_player] Cannot list log directory '" + log_dir().string() +
                        "': Permission denied (os error 13)"),
              std::string::npos);
}

}  // namespace
