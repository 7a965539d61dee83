/*
 * Starts one Xvfb per process and points DISPLAY at it; xdotool and move_pointer then work on that
 * display. The server lives in a function-local static, so its destructor sends SIGTERM and reaps
 * it at process exit. Xvfb reports its display number through a pipe, and the constructor waits
 * for that report, so the server already accepts clients when DISPLAY is set.
 */
#include "tests/support/private_display.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace zyr_test {

namespace {

class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("cannot start Xvfb");
        if (pid_ == 0) {
            close(fds[0]);
            // Xvfb writes the display number it picked to this descriptor once it accepts clients.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // Reached only when exec fails; _exit skips the static destructors and atexit handlers
            // copied from the parent.
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
    }
    ~Xvfb() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace

const std::string& use_private_display() {
    static Xvfb server;
    return server.name();
}

std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gint status = 0;
    gchar* out = nullptr;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                                  &status, &error);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    if (error) g_error_free(error);
    // args[1] names the xdotool subcommand, since "xdotool" was inserted at index 0.
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr)) << args[1];
    std::string text = out ? out : "";
    g_free(out);
    return text;
}

void move_pointer(int x, int y) {
    const std::string at = xdotool({"getmouselocation", "--shell"});
    // getmouselocation --shell prints "X=" first, then "Y=" on its own line; e.g. output starting
    // "X=10\nY=20\n" at (10, 20) means no move is made.
    if (at.find("X=" + std::to_string(x) + "\n") == 0 &&
        at.find("\nY=" + std::to_string(y) + "\n") != std::string::npos)
        return;
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

}  // namespace zyr_test
