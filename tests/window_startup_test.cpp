// The real program starts, shows its window, is closed like a window manager
// closes a window, and ends with status 0 and no run directory left.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using zyr_test::SessionBus;

// The mapped top-level window whose _NET_WM_PID is `pid`.
std::optional<Window> find_window(Display* display, pid_t pid) {
    const Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
            found = children[i];
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// What a window manager sends when the user clicks the close button.
void send_delete(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// waitpid with a deadline; the exit status, or nullopt when it did not end (it is then killed).
std::optional<int> wait_for_exit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(50ms);
    }
    zyr_test::kill_and_reap(pid);
    return std::nullopt;
}

// The run directories below `dir` (lock files beside them do not count).
std::vector<fs::path> run_dirs_in(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored))
        if (entry.is_directory(ignored)) out.push_back(entry.path());
    return out;
}

TEST(WindowStartupTest, ClosingTheWindowEndsTheRunCleanly) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "cannot start a session bus";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display; run under xvfb-run";
    // Windows of other tests on the same display may go while the tree is read.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    zyr_test::XdgHome home;
    const auto env = home.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
    std::vector<char*> cenv;
    for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    const std::string binary = zyr_test::binary_path().string();
    const std::string out = (home.root() / "stdout.txt").string();
    const std::string err = (home.root() / "stderr.txt").string();
    // The shell only redirects the streams to files and becomes the program.
    const char* argv[] = {"/bin/sh",   "-c",   "exec \"$0\" >\"$1\" 2>\"$2\"", binary.c_str(), out.c_str(),
                          err.c_str(), nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), cenv.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                              nullptr, &pid, &error))
        << (error ? error->message : "");

    std::optional<Window> window;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!window && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "ended before showing its window:\n" << zyr_test::read_file(err);
        window = find_window(display, pid);
        if (!window) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(window) << "no window appeared:\n" << zyr_test::read_file(err);

    // While it runs, its run directory exists.
    const fs::path proc = home.data_dir() / "proc";
    EXPECT_EQ(run_dirs_in(proc).size(), 1u);

    send_delete(display, *window);
    const std::optional<int> status = wait_for_exit(pid, 60s);
    XCloseDisplay(display);
    ASSERT_TRUE(status) << "still running a minute after its window was closed";
    EXPECT_EQ(*status, 0) << zyr_test::read_file(err);
    EXPECT_TRUE(run_dirs_in(proc).empty()) << "the run directory stays after a clean exit";
    EXPECT_TRUE(run_dirs_in(home.data_dir() / "proc_failed").empty());
}

}  // namespace
