// A compile worker process (fxhost-compiler) and the socket to it: the host
// starts one, and a worker starts a helper of its own for compiles alongside.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "d3dx9/compile_protocol.h"

namespace stand_in {

// How a process waits for requests. A socket wakes its reader as a successor
// to the writer, on the writer's CPU, so a helper compiling alongside would
// take that CPU from the compile it is meant to run beside; a doorbell (an
// eventfd at kDoorbellFd in the child, rung after each request) wakes it
// wherever it last ran.
enum class Wake { kBySocket, kByDoorbell };
constexpr int kDoorbellFd = 3;

class WorkerProcess {
public:
    WorkerProcess() = default;
    ~WorkerProcess() { Stop(); }
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Starts `executable` with `argument` (none when empty), its standard
    // input and output one end of a socket; false with problem() set.
    bool Start(const std::string& executable, const std::string& argument = "",
               Wake wake = Wake::kBySocket);

    // Kills and reaps the process; its wait status when it could be read.
    std::optional<int> Stop();

    // Reaps a process that ended by itself; true when it still runs.
    bool Alive();

    bool Send(const CompileRequest& request);
    // Waits at most timeout_ms (-1: no limit) for the answer to what was sent,
    // and the siblings that came ready with it.
    ReceiveStatus Receive(int timeout_ms, CompileOutput* output,
                          std::vector<ReadySibling>* siblings);

    pid_t pid() const { return pid_; }
    int socket() const { return socket_; }
    const std::string& problem() const { return problem_; }

private:
    pid_t pid_ = 0;
    int socket_ = -1;
    int doorbell_ = -1;
    std::string problem_;
};

// The worker executable next to this process's own.
std::optional<std::string> WorkerExecutable();

}  // namespace stand_in
