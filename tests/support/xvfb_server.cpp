#include "xvfb_server.h"

#include <cstdlib>

#include "ready_line_server.h"

namespace fixture {

namespace {

constexpr int kStartTimeoutMs = 15000;

}  // namespace

// Xvfb picks a free display itself and writes its number once it accepts
// connections, so parallel tests never race for one.
XvfbServer::XvfbServer(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"Xvfb",         "-displayfd", "@FD@", "-screen", "0",
                                          "1280x1024x24", "-nolisten",  "tcp",  "-noreset"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ReadyLineServer server = StartReadyLineServer(arguments, kStartTimeoutMs);
    if (server.pid <= 0) return;
    pid_ = server.pid;
    display_name_ = ":" + server.line;
}

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Stop() {
    StopReadyLineServer(pid_);
    pid_ = -1;
}

ScopedDisplayVariable::ScopedDisplayVariable(const char* value) {
    const char* current = std::getenv("DISPLAY");
    had_value_ = current != nullptr;
    if (current) previous_ = current;
    if (value)
        setenv("DISPLAY", value, 1);
    else
        unsetenv("DISPLAY");
}

ScopedDisplayVariable::~ScopedDisplayVariable() {
    if (had_value_)
        setenv("DISPLAY", previous_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace fixture
