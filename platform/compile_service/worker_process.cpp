/*
 * Runs the compiler as a child process and exchanges one framed request and reply at a time with
 * it over a socket pair. Compile calls Start, which keeps a live worker or spawns a new one, then
 * sends the request and waits for the reply. When the exchange fails in any way, Stop kills and
 * reaps the child, and its wait status helps word the error. The process id and the socket are set
 * together on a successful start and cleared by Stop, so the next call begins from nothing.
 */
#include "compile_service/worker_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <cstring>
#include <filesystem>
#include <vector>

#include "compile_service/source_file.h"

extern char** environ;

namespace stand_in::compile_service {

namespace {

constexpr const char* kWorkerName = "fxhost-compiler";

// A descriptor above `lowest`: the spawn's dup2 onto the child's descriptors
// must not be a no-op that leaves close-on-exec set.
int Above(int lowest, int fd) {
    if (fd < 0 || fd > lowest) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, lowest + 1);
    close(fd);
    return moved;
}

// Expects the status from Stop; nullopt, when none could be read, gets the general message at the
// end.
std::string DescribeExit(std::optional<int> wait_status) {
    if (wait_status && WIFSIGNALED(*wait_status)) {
        return "the compiler crashed (signal " + std::to_string(WTERMSIG(*wait_status)) +
               "); try again after fixing the shader";
    }
    if (wait_status && WIFEXITED(*wait_status)) {
        return "the compiler exited unexpectedly (status " +
               std::to_string(WEXITSTATUS(*wait_status)) + "); try again";
    }
    return "the compiler stopped unexpectedly; try again";
}

}  // namespace

std::optional<std::string> WorkerExecutable() {
    char self[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return std::nullopt;
    const std::filesystem::path directory =
        std::filesystem::path(std::string(self, static_cast<size_t>(length))).parent_path();
    // Beside the host in a build tree; installed, among the host's private
    // programs. One that exists but cannot run is still the one meant.
    const std::filesystem::path beside = directory / kWorkerName;
    std::error_code error;
    if (std::filesystem::exists(beside, error)) return beside.string();
    // This path is returned without a check that it exists; Start reports a missing file when it
    // tries to use it.
    return (directory / FXHOST_WORKER_DIR_FROM_HOST / kWorkerName).lexically_normal().string();
}

bool WorkerProcess::Start(const std::string& executable) {
    // Asking for a different executable replaces a worker that is still running.
    if (Alive() && executable == executable_) return true;
    Stop();
    if (access(executable.c_str(), X_OK) != 0) {
        // Saved at once, because building the message may change errno.
        const int error = errno;
        problem_ = error == ENOENT ? executable + " is missing"
                                   : executable + " cannot be run: " + std::strerror(error);
        return false;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        problem_ = std::string("cannot make its socket: ") + std::strerror(errno);
        return false;
    }
    const int ours = Above(STDERR_FILENO, ends[0]);
    const int theirs = Above(STDERR_FILENO, ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
    // Runs after both dup2 calls, as it closes the child's copy of the socket they duplicate. The
    // child keeps descriptors 0, 1 and 2 only.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // The parent's signal mask and ignored signals are not the worker's business.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The handling of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set to
    // reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    pid_t pid = 0;
    // A negative end means Above could not move it, which is reported as EMFILE without spawning.
    // posix_spawn returns its error number, so the message below uses that value and not errno.
    const int failed = ours < 0 || theirs < 0 ? EMFILE
                                              : posix_spawn(&pid, executable.c_str(), &actions,
                                                            &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the child's end: while it stayed open, a worker's death
    // would not show as a closed socket, and Compile would wait out the full timeout.
    if (theirs >= 0) close(theirs);
    if (failed != 0) {
        if (ours >= 0) close(ours);
        problem_ = "cannot start " + executable + ": " + std::strerror(failed);
        return false;
    }
    pid_ = pid;
    socket_ = ours;
    executable_ = executable;
    return true;
}

std::optional<CompileOutput> WorkerProcess::Compile(const std::string& executable,
                                                    const CompileRequest& request) {
    // A worker that died between compiles did not fail this compile: start afresh.
    if (!Start(executable)) return std::nullopt;
    std::vector<uint8_t> reply;
    // A failed send counts as a closed socket, so a worker that dies before taking the request is
    // described by its exit status. The wait for a reply is at most 5 * 1000 = 5000 ms.
    ReceiveStatus status = SendFrame(socket_, EncodeRequest(request))
                               ? ReceiveFrame(socket_, kReplyTimeoutSeconds * 1000, &reply)
                               : ReceiveStatus::kClosed;
    CompileOutput out;
    if (status == ReceiveStatus::kOk && DecodeResponse(reply, &out)) return out;
    if (status == ReceiveStatus::kOk) status = ReceiveStatus::kMalformed;

    // The worker is stopped after every failure, even if it still runs: a late reply left in the
    // socket would otherwise be read as the answer to the next request.
    const std::optional<int> wait_status = Stop();
    // A failed decode may have filled part of the output.
    out = CompileOutput{};
    switch (status) {
        case ReceiveStatus::kTimedOut:
            out.messages = FileError(request.path, "the compiler timed out after " +
                                                       std::to_string(kReplyTimeoutSeconds) + " s");
            break;
        case ReceiveStatus::kClosed:
            out.messages = FileError(request.path, DescribeExit(wait_status));
            break;
        case ReceiveStatus::kOk:
        case ReceiveStatus::kMalformed:
            out.messages =
                FileError(request.path, "the compiler sent a malformed reply; try again");
            break;
    }
    return out;
}

// May be called repeatedly: the cleared fields keep a second call from closing a reused descriptor
// or signalling another process.
std::optional<int> WorkerProcess::Stop() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (pid_ == 0) return std::nullopt;
    kill(pid_, SIGKILL);  // a process already dead stays a zombie until reaped
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    pid_ = 0;
    if (reaped <= 0) return std::nullopt;
    return status;
}

bool WorkerProcess::Alive() {
    if (pid_ == 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    // waitpid has reaped the child or failed, so its id may no longer be ours. Clearing it first
    // makes Stop close the socket without sending a signal.
    pid_ = 0;
    Stop();
    return false;
}

}  // namespace stand_in::compile_service
