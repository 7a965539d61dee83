#include "tests/support/program.h"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zyr_test {

std::filesystem::path binary_path() {
    const char* path = std::getenv("ZYR_BINARY");
    if (!path) throw std::runtime_error("ZYR_BINARY is not set; run the tests through ctest");
    return path;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void kill_and_reap(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string read_until_then_kill(int& pid, const std::function<std::string()>& read, const std::string& text,
                                 int timeout_seconds) {
    std::string last;
    const gint64 deadline = g_get_monotonic_time() + gint64(timeout_seconds) * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline) {
        last = read();
        if (last.find(text) != std::string::npos) break;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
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
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : overrides) {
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
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    return result;
}

XdgHome::XdgHome() { std::filesystem::create_directories(dir_ / "home"); }

std::vector<std::string> XdgHome::env(const std::map<std::string, std::optional<std::string>>& extra) const {
    std::map<std::string, std::optional<std::string>> overrides = {
        {"HOME", (dir_ / "home").string()},
        {"XDG_CONFIG_HOME", (dir_ / "config").string()},
        {"XDG_DATA_HOME", (dir_ / "data").string()},
        {"XDG_CACHE_HOME", (dir_ / "cache").string()},
    };
    for (const auto& [k, v] : extra) overrides[k] = v;
    return environment_with(overrides);
}

}  // namespace zyr_test
