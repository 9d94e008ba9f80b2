#include "d3dx9/worker_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

extern char** environ;

namespace stand_in {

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

}  // namespace

std::optional<std::string> WorkerExecutable() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return std::nullopt;
    const std::string exe(self, static_cast<size_t>(length));
    const size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    return exe.substr(0, slash) + "/" + kWorkerName;
}

bool WorkerProcess::Start(const std::string& executable, const std::string& argument, Wake wake) {
    Stop();
    if (access(executable.c_str(), X_OK) != 0) {
        problem_ = executable + " is missing";
        return false;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        problem_ = std::string("cannot make its socket: ") + std::strerror(errno);
        return false;
    }
    const int ours = Above(STDERR_FILENO, ends[0]);
    const int theirs = Above(STDERR_FILENO, ends[1]);
    const int doorbell = wake == Wake::kByDoorbell
                             ? Above(kDoorbellFd, eventfd(0, EFD_CLOEXEC | EFD_SEMAPHORE))
                             : -1;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
    if (doorbell >= 0) posix_spawn_file_actions_adddup2(&actions, doorbell, kDoorbellFd);
    posix_spawn_file_actions_addclosefrom_np(&actions,
                                             doorbell >= 0 ? kDoorbellFd + 1 : STDERR_FILENO + 1);
    // The parent's signal mask and ignored signals are not the worker's business.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv = {const_cast<char*>(executable.c_str())};
    if (!argument.empty()) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const bool described = ours >= 0 && theirs >= 0 && (wake == Wake::kBySocket || doorbell >= 0);
    const int failed = !described ? EMFILE
                                  : posix_spawn(&pid, executable.c_str(), &actions, &attributes,
                                                argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (theirs >= 0) close(theirs);
    if (failed != 0) {
        if (ours >= 0) close(ours);
        if (doorbell >= 0) close(doorbell);
        problem_ = "cannot start " + executable + ": " + std::strerror(failed);
        return false;
    }
    pid_ = pid;
    socket_ = ours;
    doorbell_ = doorbell;
    return true;
}

std::optional<int> WorkerProcess::Stop() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (doorbell_ >= 0) close(doorbell_);
    doorbell_ = -1;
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
    pid_ = 0;
    Stop();
    return false;
}

bool WorkerProcess::Send(const CompileRequest& request) {
    if (pid_ == 0 || !SendFrame(socket_, EncodeRequest(request))) return false;
    const uint64_t ring = 1;
    return doorbell_ < 0 || write(doorbell_, &ring, sizeof ring) == sizeof ring;
}

ReceiveStatus WorkerProcess::Receive(int timeout_ms, CompileOutput* output,
                                     std::vector<ReadySibling>* siblings) {
    std::vector<uint8_t> reply;
    const ReceiveStatus status = ReceiveFrame(socket_, timeout_ms, &reply);
    if (status != ReceiveStatus::kOk) return status;
    return DecodeResponse(reply, output, siblings) ? ReceiveStatus::kOk : ReceiveStatus::kMalformed;
}

}  // namespace stand_in
