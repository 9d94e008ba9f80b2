#include "self_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <utility>

#include "exec_image.h"

namespace bench {

namespace {

// Forks `program` with standard output on `output_fd`; -1 when it failed.
pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, const std::string& directory,
            int output_fd, bool discard_errors) {
    const std::string name = program.substr(program.rfind('/') + 1);
    std::vector<std::string> argv{name};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    fixture::ExecImage image(program, std::move(argv), environment);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    dup2(output_fd, STDOUT_FILENO);
    if (discard_errors) dup2(output_fd, STDERR_FILENO);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    image.Exec();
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
