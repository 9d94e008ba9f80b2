// A compile worker process and the socket to it: a shader that crashes the
// compiler or never finishes compiling costs one failed compile, not the
// process that asked.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "compile_service/protocol.h"

namespace stand_in::compile_service {

class WorkerProcess {
public:
    static constexpr int kReplyTimeoutSeconds = 5;

    WorkerProcess() = default;
    ~WorkerProcess() { Stop(); }
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Starts `executable` unless it already runs, its standard input and
    // output one end of a socket; false with problem() set.
    bool Start(const std::string& executable);

    // `request` compiled by `executable`, started first if need be; nullopt
    // when it cannot be started. A worker that crashes, answers what is not
    // an answer or takes longer than 5 s is stopped and the compile fails
    // with a message saying so; the next call starts a new one.
    std::optional<CompileOutput> Compile(const std::string& executable,
                                         const CompileRequest& request);

    // 0 while none runs.
    pid_t pid() const { return pid_; }
    const std::string& problem() const { return problem_; }

private:
    // Kills and reaps the process; its wait status when it could be read.
    std::optional<int> Stop();
    // Reaps a process that ended by itself; true when it still runs.
    bool Alive();

    pid_t pid_ = 0;
    int socket_ = -1;
    std::string executable_;
    std::string problem_;
};

// The worker executable next to this process's own, else the installed one
// (FXHOST_WORKER_DIR_FROM_HOST from the executable's directory).
std::optional<std::string> WorkerExecutable();

}  // namespace stand_in::compile_service
