#include "xvfb_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace test_support {

namespace {

constexpr int kFirstDisplay = 90;
constexpr int kLastDisplay = 150;
constexpr auto kStartTimeout = std::chrono::seconds(15);

std::string SocketPath(int display_number)
{
    return "/tmp/.X11-unix/X" + std::to_string(display_number);
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool DisplayLooksFree(int display_number)
{
    return !PathExists(SocketPath(display_number)) &&
           !PathExists("/tmp/.X" + std::to_string(display_number) + "-lock");
}

bool AcceptsConnections(int display_number)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = SocketPath(display_number);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

}  // namespace

XvfbServer::XvfbServer()
{
    for (int number = kFirstDisplay; number <= kLastDisplay; ++number) {
        if (DisplayLooksFree(number) && TryStart(number))
            return;
    }
}

XvfbServer::~XvfbServer()
{
    Stop();
}

bool XvfbServer::TryStart(int display_number)
{
    std::string name = ":" + std::to_string(display_number);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // It exits early when another server took the display meanwhile.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false;
        if (AcceptsConnections(display_number)) {
            pid_ = pid;
            display_name_ = name;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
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

}  // namespace test_support
