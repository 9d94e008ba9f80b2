#include "ready_line_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

ReadyLineServer StartReadyLineServer(const std::vector<std::string>& arguments, int timeout_ms) {
    ReadyLineServer server;
    int ready[2];
    if (arguments.empty() || pipe2(ready, O_CLOEXEC) != 0) return server;
    pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return server;
    }
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        const std::string fd_text = std::to_string(dup(ready[1]));  // without close-on-exec
        std::vector<std::string> expanded = arguments;
        std::vector<char*> argv;
        for (std::string& argument : expanded) {
            const size_t at = argument.find("@FD@");
            if (at != std::string::npos) argument.replace(at, 4, fd_text);
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ready[1]);
    std::string line;
    pollfd readable{ready[0], POLLIN, 0};
    while (poll(&readable, 1, timeout_ms) == 1) {
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    close(ready[0]);
    if (line.empty()) {
        StopReadyLineServer(pid);
        return server;
    }
    server.pid = pid;
    server.line = line;
    return server;
}

void StopReadyLineServer(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace fixture
