#include "self_run.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

std::string RunSelf(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        for (const std::string& change : environment) {
            const size_t equals = change.find('=');
            if (equals == std::string::npos)
                unsetenv(change.c_str());
            else
                setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
        }
        std::vector<char*> argv{const_cast<char*>("fxbench")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string output;
    char buffer[512];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(got));
    close(pipe_fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return output;
}

}  // namespace bench
