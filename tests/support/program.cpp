/*
 * Runs the program under test and reads back what it wrote. run spawns a command to completion
 * under timeout with a given environment, and XdgHome supplies one whose per-user directories lie
 * in a temporary folder. Program starts the binary asynchronously on the private display and on
 * bus_'s address, with its output in a file in the home; from that output it finds the run name
 * and reads the matching log file. Bus actions go through gdbus and gapplication with the same
 * address, and the destructor kills and reaps a child not yet waited for.
 */
#include "tests/support/program.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/private_display.h"

// POSIX array of this process's "NAME=value" strings, copied to build child environments.
extern char** environ;

namespace zyr_test {

std::filesystem::path binary_path() {
    const char* path = std::getenv("ZYR_BINARY");
    if (!path) throw std::runtime_error("ZYR_BINARY is not set; run the tests through ctest");
    return path;
}

// The pointers point into `strings`, which must stay alive and unresized while the result is used;
// the trailing null ends the array for exec-style calls.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// getline drops each newline; a final line without one is still kept, and empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void kill_and_reap(int& pid) {
    // A pid of 0 or -1 marks a child already reaped, so a second call does nothing.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Polls `read` every 50 ms until its result contains `text`, the child exits or the time runs out,
// then kills; the last read is returned in every case.
std::string read_until_then_kill(int& pid, const std::function<std::string()>& read, const std::string& text,
                                 int timeout_seconds) {
    std::string last;
    const gint64 deadline = g_get_monotonic_time() + gint64(timeout_seconds) * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline) {
        last = read();
        if (last.find(text) != std::string::npos) break;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            // Zero tells kill_and_reap the child is already reaped, so no signal goes to a pid
            // that may have been reused.
            pid = 0;
            break;
        }
        g_usleep(50 * 1000);
    }
    kill_and_reap(pid);
    return last;
}

std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& overrides) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        // Entries without '=' are skipped; the map keeps the last value of a repeated name and
        // orders the result by name.
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : overrides) {
        // An empty optional removes the variable from the child's environment instead of setting
        // it empty.
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

ProgramResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeout_seconds) {
    // timeout -s KILL ends a program that hangs, so this call always returns; the status then
    // comes from timeout rather than the program.
    std::vector<std::string> full_argv = {"timeout", "-s", "KILL", std::to_string(timeout_seconds)};
    full_argv.insert(full_argv.end(), argv.begin(), argv.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : full_argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    // The timeout binary is found on this process's PATH, the program by its full path.
    if (!g_spawn_sync(nullptr, cargv.data(), cenv.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                      &wait_status, &error)) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot run " + argv.front() + ": " + message);
    }
    ProgramResult result;
    result.out = out ? out : "";
    result.err = err ? err : "";
    g_free(out);
    g_free(err);
    // At most one of status and signal is set here; the other keeps ProgramResult's default.
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    return result;
}

// Only "home" is made; config, data and cache are left for the program to create.
XdgHome::XdgHome() { std::filesystem::create_directories(dir_ / "home"); }

std::vector<std::string> XdgHome::env(const std::map<std::string, std::optional<std::string>>& extra) const {
    std::map<std::string, std::optional<std::string>> overrides = {
        {"HOME", (dir_ / "home").string()},
        {"XDG_CONFIG_HOME", (dir_ / "config").string()},
        {"XDG_DATA_HOME", (dir_ / "data").string()},
        {"XDG_CACHE_HOME", (dir_ / "cache").string()},
    };
    // Entries in `extra` replace the four defaults when they name the same variable.
    for (const auto& [k, v] : extra) overrides[k] = v;
    return environment_with(overrides);
}

namespace {

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

Program::Program(const std::vector<std::string>& args, const Env& extra_env)
    : Program(std::make_unique<XdgHome>(), nullptr, args, extra_env) {}

Program::Program(const XdgHome& home, const std::vector<std::string>& args, const Env& extra_env)
    : Program(nullptr, &home, args, extra_env) {}

Program::Program(std::unique_ptr<XdgHome> own_home, const XdgHome* home, const std::vector<std::string>& args,
                 const Env& extra_env)
    : own_home_(std::move(own_home)), home_(own_home_ ? *own_home_ : *home) {
    // Sets DISPLAY in this process before the environment is copied, so the program starts on the
    // private Xvfb.
    use_private_display();
    // The shell becomes the program, so $$ is the program's pid: starts that
    // share a home write their output to files of their own.
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "dir=$1; shift; exec \"$@\" >\"$dir/output_$$.txt\" 2>&1",
                                     "sh",
                                     home_.root().string(),
                                     binary_path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    Env env_map = extra_env;
    // The same address goes to the gdbus and gapplication calls below, so they reach the bus this
    // program was started on.
    env_map["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
    std::vector<std::string> env = home_.env(env_map);
    auto argv_p = c_strings(argv);
    auto env_p = c_strings(env);
    GError* error = nullptr;
    EXPECT_TRUE(g_spawn_async(nullptr, argv_p.data(), env_p.data(),
                              GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH), nullptr, nullptr, &pid_,
                              &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    // The name repeats what $$ gave in the shell, since exec keeps the pid.
    output_ = home_.root() / ("output_" + std::to_string(pid_) + ".txt");
}

Program::~Program() { kill_and_reap(pid_); }

std::string Program::run() const {
    // Once found, the run name is cached; until the whole line appears it stays empty and is
    // looked up again on the next call.
    if (run_.empty()) {
        // The program says on standard output where its run logs,
        // "<proc>/<run>/zyr_player.log"; only a whole line counts.
        const std::string said = "Log is written to '";
        const std::string out = output();
        const auto from = out.find(said);
        // Output "Log is written to '/p/r1/zyr_player.log'\n" gives "r1", the name of the log
        // file's parent folder.
        const auto to = from == std::string::npos ? from : out.find("'\n", from + said.size());
        if (to != std::string::npos)
            run_ = std::filesystem::path(out.substr(from + said.size(), to - from - said.size()))
                       .parent_path()
                       .filename()
                       .string();
    }
    return run_;
}

std::string Program::log() const {
    const std::string name = run();
    if (name.empty()) return {};
    // The run directory goes when the run ends; the log directory keeps the same lines in a file
    // named after the run.
    return read_file(home_.data_dir() / "log" / ("zyr_player_" + name + ".log"));
}

std::string Program::log_tail() const {
    const std::string all = log();
    // Keeps the last 6000 characters; shorter logs are returned whole.
    return all.substr(all.size() > 6000 ? all.size() - 6000 : 0);
}

int Program::count(const std::string& text) const {
    const std::string all = log();
    int n = 0;
    // Search resumes past each match, so overlapping occurrences count once; e.g. "aa" in "aaa"
    // counts 1.
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
    return n;
}

// Each poll, every 20 ms, rereads the whole log file.
bool Program::wait_for_log(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) const {
    return wait_for([&] { return done(log()); }, limit);
}

// `before` is a count taken earlier with count(), so this waits for an occurrence after it.
bool Program::wait_for_more(const std::string& text, int before, std::chrono::milliseconds limit) const {
    return wait_for([&] { return count(text) > before; }, limit);
}

std::string Program::output() const { return read_file(output_); }

void Program::action(const std::string& name, const std::string& parameter) const {
    // A parameter is sent as a one-element array holding a variant string, e.g. "[<'x'>]"; an
    // empty one sends no parameter.
    const std::string args = parameter.empty() ? "[]" : "[<'" + parameter + "'>]";
    run_on_bus({"gdbus", "call", "--session", "--dest", "com.velmora.ZyrPlayer", "--object-path",
                "/com/velmora/ZyrPlayer/window/1", "--method", "org.gtk.Actions.Activate", name, args, "{}"});
}

bool Program::wait_on_bus(std::chrono::milliseconds limit) const {
    const std::vector<std::string> env = home_.env({{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
    // The program counts as up once listing its application's actions succeeds; each try may take
    // up to 20 s.
    return wait_for(
        [&] {
            return zyr_test::run({"gdbus", "call", "--session", "--dest", "com.velmora.ZyrPlayer", "--object-path",
                                  "/com/velmora/ZyrPlayer", "--method", "org.gtk.Actions.List"},
                                 env, 20)
                       .status == 0;
        },
        limit);
}

void Program::quit() const { run_on_bus({"gapplication", "action", "com.velmora.ZyrPlayer", "quit"}); }

std::optional<int> Program::wait_exit(std::chrono::milliseconds limit) {
    int status = 0;
    // The exit code for a normal exit, otherwise 128 plus the signal, as a shell reports it;
    // nullopt if the program is still running at the limit.
    if (!wait_for([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return std::nullopt;
    // Zero keeps the destructor from killing a pid already reaped.
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Program::run_on_bus(const std::vector<std::string>& argv) const {
    const auto result = zyr_test::run(argv, home_.env({{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}}), 20);
    // A failing call is recorded as a test failure but does not throw, so the test goes on.
    EXPECT_EQ(result.status, 0) << argv[0] << ": " << result.err;
}

}  // namespace zyr_test
