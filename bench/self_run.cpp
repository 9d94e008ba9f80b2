/*
 * Starts child processes with fork and exec and waits for them to end, either capturing what they
 * print or discarding it. Both runners go through Spawn, which makes the environment and directory
 * changes inside the child, so the bench's own state stays as it was. The runners open the
 * descriptor the child writes to, close their own copy after the fork and reap the child with
 * waitpid.
 */
#include "self_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace bench {

namespace {

// Forks `program` with standard output on `output_fd`; -1 when it failed.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, const std::string& directory,
            int output_fd, bool discard_errors) {
    const pid_t pid = fork();
    // The parent leaves here, as does a failed fork with -1. What follows runs in the child and
    // ends in execv or _exit.
    if (pid != 0) return pid;
    // dup2 leaves close-on-exec off on the copy, so standard output survives execv while the
    // O_CLOEXEC originals close.
    dup2(output_fd, STDOUT_FILENO);
    if (discard_errors) dup2(output_fd, STDERR_FILENO);
    for (const std::string& change : environment) {
        const size_t equals = change.find('=');
        // Only the first '=' splits, so "A=b=c" sets A to "b=c".
        if (equals == std::string::npos)
            unsetenv(change.c_str());
        else
            setenv(change.substr(0, equals).c_str(), change.c_str() + equals + 1, 1);
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    const std::string name = program.substr(program.rfind('/') + 1);
    std::vector<char*> argv{const_cast<char*>(name.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

std::string RunSelf(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = Spawn("/proc/self/exe", arguments, environment, "", pipe_fds[1], false);
    // The parent's write end must close before the loop, since read reports the end only when no
    // writer is left.
    close(pipe_fds[1]);
    std::string output;
    char buffer[512];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(got));
    close(pipe_fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return output;
}

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const std::string& directory) {
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = Spawn(program, arguments, environment, directory, null_fd, true);
    close(null_fd);
    if (pid < 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // Spawn's child exits with 127 when chdir or execv fails. Other exit codes count as started,
    // even nonzero ones; death by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

std::string OwnDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string own(path, static_cast<size_t>(length));
    return own.substr(0, own.rfind('/'));
}

}  // namespace bench
