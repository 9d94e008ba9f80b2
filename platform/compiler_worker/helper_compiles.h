// Compiles alongside the worker's own, in a helper process (this executable
// again, started with --helper): whatever such a compile does to its process
// (crash, loop), the worker carries on serving the host. Unlike a fork, the
// helper shares no pages that the two compiles would have to copy.
#pragma once

#include <chrono>
#include <optional>

#include "d3dx9/worker_process.h"

namespace stand_in::worker {

constexpr const char* kHelperArgument = "--helper";

class HelperCompiles {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the helper, if none runs, to warm up while nothing waits for it.
    void Prepare();
    // A helper is running (perhaps still warming up).
    bool alive() { return process_.Alive(); }

    // Sends `request` to the helper, started first if need be; false when it is
    // busy or cannot be started.
    bool Start(const CompileRequest& request);
    bool busy() const { return running_.has_value(); }
    // Stops the helper at work; the next Start starts a new one.
    void Abandon();
    // Test-only: the next compile sent hangs or crashes the helper instead.
    void FaultNextCompile(WorkerFault fault) { next_fault_ = fault; }
    const CompileRequest& request() const { return *running_; }
    Clock::time_point started() const { return started_; }
    // Readable once the answer is in; -1 while idle.
    int fd() const { return running_ ? process_.socket() : -1; }

    // Waits at most `timeout_ms` for the answer; nullopt when the helper died or
    // ran out of time, and was stopped.
    std::optional<CompileOutput> Finish(int timeout_ms);

private:
    WorkerProcess process_;
    std::optional<CompileRequest> running_;
    Clock::time_point started_;
    WorkerFault next_fault_ = WorkerFault::kNone;
};

}  // namespace stand_in::worker
