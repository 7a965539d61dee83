// A D-Bus session bus of a test's own, so the program it starts owns its
// application id there whatever else runs beside it.
#pragma once

#include <sys/types.h>

#include <string>

namespace zyr_test {

// Started with dbus-daemon; stopped when dropped. An empty address when it
// could not start.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = 0;
};

}  // namespace zyr_test
