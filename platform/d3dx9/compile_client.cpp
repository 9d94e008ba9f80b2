/*
 * Answers the host's compile requests from the first source that can: a compile made ahead, the
 * worker process, or the compiler in this process. CompileForHost builds the request, tries the
 * sources in that order and hands the result to Ahead() to remember. The worker and the counters
 * live in one shared ClientState, which the testing functions at the end read under its locks.
 */
#include "d3dx9/compile_client.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "compile_service/source_file.h"
#include "compile_service/worker_process.h"
#include "d3dx9/compiles_ahead.h"
#include "stand_in_testing.h"

namespace stand_in::d3dx9 {

namespace {

// Where both locks are needed, mutex is taken first and executable_mutex inside it, through
// WorkerPath. Taking them the other way round could deadlock.
struct ClientState {
    // Apart, so that the compiles ahead never wait for one of the host's.
    std::mutex executable_mutex;
    std::string worker_executable;  // empty: the one next to this process's
    std::mutex mutex;               // all below; the compiles ahead have their own
    compile_service::WorkerProcess worker;
    bool warned_in_process = false;
    int answered_ahead = 0;
    uint64_t worker_microseconds = 0;
};

ClientState& State() {
    static ClientState state;
    return state;
}

// Asked anew for each compile, so a path set by UseCompileWorker applies from the next one.
// Returns a copy, since the string may change once the lock is released.
std::optional<std::string> WorkerPath() {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.executable_mutex);
    if (!state.worker_executable.empty()) return state.worker_executable;
    return compile_service::WorkerExecutable();
}

// NOTE: never destroyed: its thread may be inside a compile while the process
// ends.
CompilesAhead& Ahead() {
    static CompilesAhead* ahead = new CompilesAhead(WorkerPath);
    return *ahead;
}

// The caller holds state.mutex, which guards the worker. An empty result sends CompileForHost on
// to compiling in this process.
std::optional<compile_service::CompileOutput> CompileInWorker(
    ClientState& state, const compile_service::CompileRequest& request) {
    const std::optional<std::string> executable = WorkerPath();
    if (!executable) return std::nullopt;
    return state.worker.Compile(*executable, request);
}

}  // namespace

compile_service::CompileOutput CompileForHost(
    const std::string& path, const std::string& entry, const std::string& profile, uint32_t flags,
    const std::vector<compile_service::CompileMacro>& defines) {
    compile_service::CompileRequest request;
    char directory[PATH_MAX];
    // errno is saved at once, because later calls may overwrite it before the message is built.
    const int cwd_error = getcwd(directory, sizeof directory) ? 0 : errno;
    if (cwd_error == 0) request.working_directory = directory;
    request.path = path;
    request.entry = entry;
    request.profile = profile;
    request.flags = flags;
    request.defines = defines;
    // Only a relative path needs the directory: "fx/a.hlsl" fails here, while "/fx/a.hlsl" goes on
    // with an empty working_directory.
    if (request.working_directory.empty() && (path.empty() || path.front() != '/')) {
        compile_service::CompileOutput out;
        out.messages = compile_service::FileError(
            path, std::string("cannot open file: the working directory is gone (") +
                      std::strerror(cwd_error) + ")");
        return out;
    }

    CompilesAhead& ahead = Ahead();
    // Asked before state.mutex is taken, so a host compile running on another thread does not hold
    // this up.
    std::optional<compile_service::CompileOutput> compiled = ahead.Take(request);
    ClientState& state = State();
    {
        // Held for the whole worker compile, so concurrent callers that need the worker take
        // turns.
        const std::lock_guard<std::mutex> lock(state.mutex);
        if (compiled) {
            ++state.answered_ahead;
        } else {
            compiled = CompileInWorker(state, request);
            if (compiled) state.worker_microseconds += compiled->worker_microseconds;
        }
        // Warns once per process; later fallbacks are silent.
        if (!compiled && !state.warned_in_process) {
            state.warned_in_process = true;
            std::fprintf(stderr,
                         "fxhost: %s; compiling in the host process, where a shader that crashes "
                         "the compiler ends the host\n",
                         state.worker.problem().empty() ? "the compile worker cannot be found"
                                                        : state.worker.problem().c_str());
        }
    }
    // Runs after the lock is released, so a long compile here does not block users of the worker
    // state.
    if (!compiled)
        compiled = compile_service::CompileHlslFile(path, entry, profile, flags, {defines, {}});
    // Failed compiles are remembered too, as are answers that came from Take; only the
    // missing-directory failure above returns without this.
    ahead.Remember(request, *compiled);
    return *compiled;
}

bool StartCompileWorker(std::string* problem) {
    ClientState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    const std::optional<std::string> executable = WorkerPath();
    if (!executable) {
        *problem = "this process's own executable cannot be found";
        return false;
    }
    // On success `problem` is left untouched.
    if (state.worker.Start(*executable)) return true;
    *problem = state.worker.problem();
    return false;
}

}  // namespace stand_in::d3dx9

namespace stand_in::testing {

void UseCompileWorker(const std::string& executable) {
    d3dx9::ClientState& state = d3dx9::State();
    // Takes only the executable's lock, so it need not wait for a worker compile in progress.
    const std::lock_guard<std::mutex> lock(state.executable_mutex);
    state.worker_executable = executable;
}

int CompilerWorkerPid() {
    d3dx9::ClientState& state = d3dx9::State();
    // Waits for a running worker compile to end, since CompileForHost holds this lock throughout.
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.worker.pid();
}

int CompilesAnsweredAhead() {
    d3dx9::ClientState& state = d3dx9::State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.answered_ahead;
}

double SecondsInWorker() {
    d3dx9::ClientState& state = d3dx9::State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // Microseconds to seconds: 1,500,000 gives 1.5. Compiles made ahead or in this process add
    // nothing to the sum.
    return static_cast<double>(state.worker_microseconds) * 1e-6;
}

// Like the two functions below, creates the CompilesAhead object if nothing has used it yet.
int CompilesMadeAhead() { return d3dx9::Ahead().compiles_made(); }

int AheadCompilerWorkerPid() { return d3dx9::Ahead().worker_pid(); }

// Longer than any compile, a timed-out one included.
constexpr double kAheadWaitSeconds = 20;

bool WaitForCompilesAhead() { return d3dx9::Ahead().WaitUntilSettled(kAheadWaitSeconds); }

}  // namespace stand_in::testing
