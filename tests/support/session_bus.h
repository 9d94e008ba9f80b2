// A private D-Bus session bus for one test: dbus-daemon with a configuration
// of its own, so that nothing on it can be started on demand and nothing
// outside the test can reach it.
#pragma once

#include <sys/types.h>

#include <string>

namespace fixture {

class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when the daemon did not start.
    const std::string& address() const { return address_; }
    // "DBUS_SESSION_BUS_ADDRESS=..." for a child's environment.
    std::string variable() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

private:
    std::string directory_;
    pid_t daemon_pid_ = -1;
    std::string address_;
};

}  // namespace fixture
