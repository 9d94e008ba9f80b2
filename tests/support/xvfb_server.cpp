#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace fixture {

namespace {

constexpr int kStartTimeoutMs = 15000;

}  // namespace

// Xvfb picks a free display itself and writes its number once it accepts
// connections, so parallel tests never race for one.
XvfbServer::XvfbServer()
{
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        int fd = dup(ready[1]);  // without close-on-exec
        const std::string fd_text = std::to_string(fd);
        execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd readable{ready[0], POLLIN, 0};
    while (poll(&readable, 1, kStartTimeoutMs) == 1) {
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = pid;
    display_name_ = ":" + number;
}

XvfbServer::~XvfbServer()
{
    Stop();
}

void XvfbServer::Stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

ScopedDisplayVariable::ScopedDisplayVariable(const char* value)
{
    const char* current = std::getenv("DISPLAY");
    had_value_ = current != nullptr;
    if (current)
        previous_ = current;
    if (value)
        setenv("DISPLAY", value, 1);
    else
        unsetenv("DISPLAY");
}

ScopedDisplayVariable::~ScopedDisplayVariable()
{
    if (had_value_)
        setenv("DISPLAY", previous_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace fixture
