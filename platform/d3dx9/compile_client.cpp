#include "d3dx9/compile_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "d3dx9/compile_messages.h"
#include "d3dx9/compile_protocol.h"
#include "stand_in_testing.h"

extern char** environ;

namespace stand_in {

namespace {

constexpr int kReplyTimeoutSeconds = 5;
constexpr const char* kWorkerName = "fxhost-compiler";

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The worker's path: next to this process's own executable.
std::optional<std::string> WorkerPath() {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return std::nullopt;
    const std::string exe(self, static_cast<size_t>(length));
    const size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    return exe.substr(0, slash) + "/" + kWorkerName;
}

// A descriptor of 3 or more: the spawn's dup2 onto 0 and 1 must not be a no-op
// that leaves close-on-exec set.
UniqueFd AboveStandardStreams(UniqueFd fd) {
    if (fd.get() > STDERR_FILENO) return fd;
    return UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

std::string WorkerFailure(const std::string& path, const std::string& reason) {
    return FormatDiagnostics({ErrorAt({path, 1, 1}, reason)});
}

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

class CompilerWorker {
public:
    CompilerWorker() = default;
    ~CompilerWorker() { Stop(); }
    CompilerWorker(const CompilerWorker&) = delete;
    CompilerWorker& operator=(const CompilerWorker&) = delete;

    // nullopt when no worker can be started.
    std::optional<CompileOutput> Compile(const CompileRequest& request) {
        ReapIfGone();
        if (pid_ == 0 && !Start()) return std::nullopt;
        CompileOutput out;
        std::vector<uint8_t> reply;
        const ReceiveStatus status =
            SendFrame(socket_.get(), EncodeRequest(request))
                ? ReceiveFrame(socket_.get(), kReplyTimeoutSeconds * 1000, &reply)
                : ReceiveStatus::kClosed;
        if (status == ReceiveStatus::kOk && DecodeResponse(reply, &out)) return out;

        const std::optional<int> wait_status = Stop();
        out = CompileOutput{};
        switch (status) {
            case ReceiveStatus::kTimedOut:
                out.messages = WorkerFailure(request.path,
                                             "the compiler timed out after " +
                                                 std::to_string(kReplyTimeoutSeconds) + " s");
                break;
            case ReceiveStatus::kClosed:
                out.messages = WorkerFailure(request.path, DescribeExit(wait_status));
                break;
            case ReceiveStatus::kOk:
            case ReceiveStatus::kMalformed:
                out.messages = WorkerFailure(request.path,
                                             "the compiler sent a malformed reply; try again");
                break;
        }
        return out;
    }

    // Starts a worker now, if none runs, so its start-up overlaps the caller's.
    void StartEarly() {
        ReapIfGone();
        if (pid_ == 0) Start();
    }

    int pid() const { return pid_; }
    const std::string& problem() const { return problem_; }

private:
    bool Start() {
        const std::optional<std::string> path = WorkerPath();
        if (!path || access(path->c_str(), X_OK) != 0) {
            problem_ = (path ? *path : std::string(kWorkerName)) + " is missing";
            return false;
        }
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            problem_ = std::string("cannot make its socket: ") + std::strerror(errno);
            return false;
        }
        UniqueFd ours = AboveStandardStreams(UniqueFd(ends[0]));
        const UniqueFd theirs = AboveStandardStreams(UniqueFd(ends[1]));

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        // The host's signal mask and ignored signals are not the worker's business.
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

        char* argv[] = {const_cast<char*>(path->c_str()), nullptr};
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, path->c_str(), &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            problem_ = "cannot start " + *path + ": " + std::strerror(failed);
            return false;
        }
        pid_ = pid;
        socket_ = std::move(ours);
        return true;
    }

    // Kills and reaps the worker; its wait status when it could be read.
    std::optional<int> Stop() {
        if (pid_ == 0) return std::nullopt;
        socket_.Reset();
        kill(pid_, SIGKILL);  // a worker already dead stays a zombie until reaped
        int status = 0;
        pid_t reaped = 0;
        do {
            reaped = waitpid(pid_, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        pid_ = 0;
        if (reaped <= 0) return std::nullopt;
        return status;
    }

    // A worker that died between compiles did not fail this compile: start afresh.
    void ReapIfGone() {
        if (pid_ == 0) return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) return;
        socket_.Reset();
        pid_ = 0;
    }

    pid_t pid_ = 0;
    UniqueFd socket_;
    std::string problem_;
};

struct ClientState {
    std::mutex mutex;
    CompilerWorker worker;
    WorkerFault next_fault = WorkerFault::kNone;
    bool warned_in_process = false;
    int answered_ahead = 0;
};

ClientState& State() {
    static ClientState state;
    return state;
}

}  // namespace

CompileOutput CompileHlslFileInWorker(const std::string& path, const std::string& entry,
                                      const std::string& profile, uint32_t flags) {
    CompileRequest request;
    char directory[PATH_MAX];
    const int cwd_error = getcwd(directory, sizeof directory) ? 0 : errno;
    if (cwd_error == 0) request.working_directory = directory;
    request.path = path;
    request.entry = entry;
    request.profile = profile;
    request.flags = flags;

    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    request.fault = state.next_fault;
    state.next_fault = WorkerFault::kNone;
    if (request.working_directory.empty() && (path.empty() || path.front() != '/')) {
        CompileOutput out;
        out.messages = WorkerFailure(path, std::string("cannot open file: the working directory "
                                                       "is gone (") + std::strerror(cwd_error) + ")");
        return out;
    }
    if (std::optional<CompileOutput> compiled = state.worker.Compile(request)) {
        if (compiled->compiled_ahead) ++state.answered_ahead;
        return *compiled;
    }
    if (!state.warned_in_process) {
        state.warned_in_process = true;
        std::fprintf(stderr,
                     "fxhost: %s; compiling in the host process, where a shader that crashes "
                     "the compiler ends the host\n",
                     state.worker.problem().c_str());
    }
    return CompileHlslFile(path, entry, profile, flags);
}

void StartCompilerWorker() {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.worker.StartEarly();
}

}  // namespace stand_in

namespace stand_in::testing {

void SetNextCompileFault(CompileFault fault) {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    switch (fault) {
        case CompileFault::kNone: state.next_fault = WorkerFault::kNone; break;
        case CompileFault::kCrash: state.next_fault = WorkerFault::kCrash; break;
        case CompileFault::kHang: state.next_fault = WorkerFault::kHang; break;
    }
}

int CompilerWorkerPid() {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.worker.pid();
}

int CompilesAnsweredAhead() {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.answered_ahead;
}

}  // namespace stand_in::testing
