#include "d3dx9/compile_client.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/compile_prefetch.h"
#include "d3dx9/compile_protocol.h"
#include "d3dx9/source_file.h"
#include "d3dx9/worker_process.h"
#include "stand_in_testing.h"

namespace stand_in {

namespace {

constexpr int kReplyTimeoutSeconds = 5;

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
    // nullopt when no worker can be started; `siblings` gets what came ready
    // with the answer.
    std::optional<CompileOutput> Compile(const CompileRequest& request,
                                         std::vector<ReadySibling>* siblings) {
        siblings->clear();
        // A worker that died between compiles did not fail this compile: start afresh.
        if (!process_.Alive() && !Start()) return std::nullopt;
        CompileOutput out;
        const ReceiveStatus status =
            process_.Send(request) ? process_.Receive(kReplyTimeoutSeconds * 1000, &out, siblings)
                                   : ReceiveStatus::kClosed;
        if (status == ReceiveStatus::kOk) return out;

        const std::optional<int> wait_status = process_.Stop();
        out = CompileOutput{};
        siblings->clear();
        switch (status) {
            case ReceiveStatus::kTimedOut:
                out.messages =
                    WorkerFailure(request.path, "the compiler timed out after " +
                                                    std::to_string(kReplyTimeoutSeconds) + " s");
                break;
            case ReceiveStatus::kClosed:
                out.messages = WorkerFailure(request.path, DescribeExit(wait_status));
                break;
            case ReceiveStatus::kOk:
            case ReceiveStatus::kMalformed:
                out.messages =
                    WorkerFailure(request.path, "the compiler sent a malformed reply; try again");
                break;
        }
        return out;
    }

    // Starts a worker now, if none runs, so its start-up overlaps the caller's.
    void StartEarly() {
        if (!process_.Alive()) Start();
    }

    int pid() const { return process_.pid(); }
    const std::string& problem() const { return problem_; }

private:
    bool Start() {
        const std::optional<std::string> path = WorkerExecutable();
        if (!path) {
            problem_ = "the compile worker's path cannot be found";
            return false;
        }
        const bool started = process_.Start(*path);
        if (!started) problem_ = process_.problem();
        return started;
    }

    WorkerProcess process_;
    std::string problem_;
};

struct ReadyAnswer {
    CompileRequest request;
    CompileOutput output;
};

struct ClientState {
    std::mutex mutex;
    CompilerWorker worker;
    std::vector<ReadyAnswer> ready;  // the siblings of the last answer
    WorkerFault next_fault = WorkerFault::kNone;
    bool warned_in_process = false;
    int answered_ahead = 0;
    int worker_requests = 0;
    uint64_t worker_microseconds = 0;
};

ClientState& State() {
    static ClientState state;
    return state;
}

// The sibling answer for `request`, once: the host asks for each entry point
// once a load, and a later load reads the files again.
std::optional<CompileOutput> TakeReady(ClientState& state, const CompileRequest& request) {
    if (request.fault != WorkerFault::kNone) return std::nullopt;
    const auto found =
        std::find_if(state.ready.begin(), state.ready.end(),
                     [&](const ReadyAnswer& ready) { return SameRequest(ready.request, request); });
    if (found == state.ready.end()) return std::nullopt;
    CompileOutput out = std::move(found->output);
    state.ready.erase(found);
    if (!InputsReadTheSame(request.working_directory, out.inputs)) return std::nullopt;
    out.inputs.clear();
    return out;
}

// From the siblings of an earlier answer, or from the worker; nullopt when no
// worker can be started.
std::optional<CompileOutput> Answer(ClientState& state, const CompileRequest& request) {
    if (std::optional<CompileOutput> ready = TakeReady(state, request)) return ready;
    std::vector<ReadySibling> siblings;
    ++state.worker_requests;
    std::optional<CompileOutput> out = state.worker.Compile(request, &siblings);
    state.ready.clear();
    for (ReadySibling& sibling : siblings) {
        ReadyAnswer ready{request, std::move(sibling.output)};
        ready.request.entry = sibling.entry;
        ready.request.fault = WorkerFault::kNone;
        state.ready.push_back(std::move(ready));
    }
    return out;
}

}  // namespace

CompileOutput CompileHlslFileInWorker(const std::string& path, const std::string& entry,
                                      const std::string& profile, uint32_t flags,
                                      const std::vector<CompileMacro>& defines) {
    CompileRequest request;
    char directory[PATH_MAX];
    const int cwd_error = getcwd(directory, sizeof directory) ? 0 : errno;
    if (cwd_error == 0) request.working_directory = directory;
    request.path = path;
    request.entry = entry;
    request.profile = profile;
    request.flags = flags;
    request.defines = defines;

    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    request.fault = state.next_fault;
    state.next_fault = WorkerFault::kNone;
    if (request.working_directory.empty() && (path.empty() || path.front() != '/')) {
        CompileOutput out;
        out.messages = WorkerFailure(path, std::string("cannot open file: the working directory "
                                                       "is gone (") +
                                               std::strerror(cwd_error) + ")");
        return out;
    }
    if (std::optional<CompileOutput> compiled = Answer(state, request)) {
        if (compiled->compiled_ahead) ++state.answered_ahead;
        state.worker_microseconds += compiled->worker_microseconds;
        if (compiled->ok) RememberForPrefetch(request);
        return *compiled;
    }
    if (!state.warned_in_process) {
        state.warned_in_process = true;
        std::fprintf(stderr,
                     "fxhost: %s; compiling in the host process, where a shader that crashes "
                     "the compiler ends the host\n",
                     state.worker.problem().c_str());
    }
    return CompileHlslFile(path, entry, profile, flags, {defines, {}});
}

std::optional<CompileOutput> CompileAheadInWorker(const CompileRequest& request) {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return Answer(state, request);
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
        case CompileFault::kHangAhead: state.next_fault = WorkerFault::kHangAhead; break;
        case CompileFault::kCrashAhead: state.next_fault = WorkerFault::kCrashAhead; break;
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

int CompileRequestsToWorker() {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.worker_requests;
}

double SecondsInWorker() {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return static_cast<double>(state.worker_microseconds) * 1e-6;
}

}  // namespace stand_in::testing
