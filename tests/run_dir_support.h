// Helpers of the black-box tests of run directories: fixture runs, lock
// holders and starts of the real binary that stay running.
#pragma once

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program.h"

namespace zyr_test {

// The 164-byte text the sweep writes into a run that died without a word.
inline const std::string kDeadRunText =
    "The program run was aborted unexpectedly.\n"
    "This behavior is typically caused by a SIGKILL, but it can also be the result of a program crash or "
    "immediate termination.";

// A run directory's name for a local time.
inline std::string run_name(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H_%M_%S", &local);
    return text;
}

// Whether /proc/locks has a flock() line on `path` that holds `kind`; reading
// it never takes a lock from anyone.
inline bool proc_locks_line(const std::filesystem::path& path, const std::string& kind) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    while (std::getline(locks, line))
        if (line.find(kind) != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
}

// Whether some process holds a flock() on `path`.
inline bool flock_held(const std::filesystem::path& path) { return proc_locks_line(path, "FLOCK"); }

// Whether process `pid` has `path` open (a descriptor of it in /proc/<pid>/fd).
inline bool has_open(int pid, const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (std::filesystem::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code link_ec;
        if (std::filesystem::read_symlink(it->path(), link_ec) == path) return true;
    }
    return false;
}

template <class Predicate>
bool wait_until(Predicate predicate, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return predicate();
}

// A child process holding exclusive locks on the given files (created when
// missing) or directories until killed.
class LockHolder {
public:
    explicit LockHolder(const std::vector<std::filesystem::path>& files) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            for (const auto& file : files) {
                const int fd = std::filesystem::is_directory(file) ? ::open(file.c_str(), O_RDONLY | O_DIRECTORY)
                                                                   : ::open(file.c_str(), O_WRONLY | O_CREAT, 0666);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(1);
            }
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte;
        const bool locked = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!locked) throw std::runtime_error("the lock holder could not lock its files");
    }
    ~LockHolder() { kill(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the holder as a crash would end a run: SIGKILL.
    void kill() { kill_and_reap(pid_); }

private:
    pid_t pid_ = -1;
};

// Live runs under `proc` holding the plain run name of every second from one
// before now to `seconds` after it, so a start within that time finds its
// name taken.
class LiveRunsForEverySecond {
public:
    LiveRunsForEverySecond(const std::filesystem::path& proc, std::time_t seconds)
        : names_(names_from_now(seconds)), holder_(make_runs(proc, names_)) {}

    // The plain names the runs hold, oldest first.
    const std::vector<std::string>& names() const { return names_; }
    bool holds(const std::string& run) const { return std::find(names_.begin(), names_.end(), run) != names_.end(); }

private:
    static std::vector<std::string> names_from_now(std::time_t seconds) {
        std::vector<std::string> names;
        const std::time_t now = std::time(nullptr);
        for (std::time_t t = now - 1; t <= now + seconds; ++t) names.push_back(run_name(t));
        return names;
    }
    static std::vector<std::filesystem::path> make_runs(const std::filesystem::path& proc,
                                                        const std::vector<std::string>& names) {
        std::vector<std::filesystem::path> locks;
        for (const std::string& name : names) {
            std::filesystem::create_directories(proc / name);
            locks.push_back(proc / name / "run.lock");
        }
        return locks;
    }

    std::vector<std::string> names_;
    LockHolder holder_;
};

// Temporary XDG directories and where the program keeps its run directories in them.
struct RunDirHome {
    XdgHome xdg;
    std::filesystem::path proc = xdg.data_dir() / "proc";
    std::filesystem::path failed = xdg.data_dir() / "proc_failed";
};

// The real binary started in the background, its output discarded.
class Started {
public:
    Started(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        std::vector<std::string> argv = {binary_path().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env_copy = env;
        std::vector<char*> cargv = c_strings(argv), cenv = c_strings(env_copy);
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, cargv.data(), cenv.data(),
                           static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                    G_SPAWN_STDERR_TO_DEV_NULL),
                           nullptr, nullptr, &pid_, &error)) {
            std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("cannot start the program: " + message);
        }
    }
    ~Started() { kill(); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // Whether it still runs; once it has ended, wait() answers at once.
    bool running() const {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ended_ = status;
        pid_ = -1;
        return false;
    }
    // Sends `number` (SIGSTOP holds the program where it is, SIGCONT lets it go on).
    void signal(int number) const {
        if (pid_ > 0) ::kill(pid_, number);
    }
    // Whether the program has `path` open.
    bool has_open(const std::filesystem::path& path) const { return zyr_test::has_open(pid_, path); }
    // Waits for the end; the exit status, or -1 after a signal.
    int wait() {
        int status = ended_;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void kill() { kill_and_reap(pid_); }

private:
    mutable GPid pid_ = -1;
    mutable int ended_ = 0;  // the wait status once running() has seen the end
};

inline std::vector<std::string> entries_of(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zyr_test
