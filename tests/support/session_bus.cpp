/*
 * Starts a private dbus-daemon that forks into the background and prints its address, then its
 * pid, one per line on standard output; the destructor sends that pid SIGTERM.
 */
#include "tests/support/session_bus.h"

#include <glib.h>
#include <signal.h>

#include <sstream>

namespace zyr_test {

SessionBus::SessionBus() {
    gchar* out = nullptr;
    const char* argv[] = {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1", nullptr};
    // If the spawn fails, address_ stays empty and pid_ stays 0, so the destructor kills nothing.
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                      nullptr, nullptr))
        return;
    std::istringstream lines(out ? out : "");
    g_free(out);
    std::string pid;
    std::getline(lines, address_);
    std::getline(lines, pid);
    if (!pid.empty()) pid_ = std::stoi(pid);
}

SessionBus::~SessionBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
}

}  // namespace zyr_test
