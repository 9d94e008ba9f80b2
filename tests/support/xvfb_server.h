// A private X server for one test: Xvfb on a free display, gone when the
// object is.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fixture {

class XvfbServer {
public:
    // Starts Xvfb on a free display, with `options` added to its own, and
    // waits until it accepts connections.
    explicit XvfbServer(const std::vector<std::string>& options = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return pid_ > 0; }
    // ":N", empty when it could not start.
    const std::string& display_name() const { return display_name_; }
    // Ends the server now, as a crash would look to its clients.
    void Stop();

private:
    pid_t pid_ = -1;
    std::string display_name_;
};

// Points $DISPLAY at a value (or unsets it) for one scope.
class ScopedDisplayVariable {
public:
    explicit ScopedDisplayVariable(const char* value);
    ~ScopedDisplayVariable();
    ScopedDisplayVariable(const ScopedDisplayVariable&) = delete;
    ScopedDisplayVariable& operator=(const ScopedDisplayVariable&) = delete;

private:
    bool had_value_;
    std::string previous_;
};

}  // namespace fixture
