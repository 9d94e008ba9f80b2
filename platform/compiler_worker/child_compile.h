// A compile in a forked copy of the worker: whatever the compile does to its
// process (crash, loop), the worker carries on serving the host.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "d3dx9/compile_protocol.h"

namespace stand_in::worker {

class ChildCompile {
public:
    // Starts compiling at once; ok() is false when no child could be made.
    explicit ChildCompile(const CompileRequest& request);
    ~ChildCompile();  // kills a child still at work
    ChildCompile(const ChildCompile&) = delete;
    ChildCompile& operator=(const ChildCompile&) = delete;

    bool ok() const { return pid_ > 0; }
    const CompileRequest& request() const { return request_; }
    std::chrono::steady_clock::time_point started() const { return started_; }

    // Readable once the child has answered or died.
    int fd() const { return socket_; }

    // Waits at most `timeout_ms` for the answer; nullopt when the child died
    // or timed out without one (a child still at work is killed).
    std::optional<CompileOutput> Finish(int timeout_ms);

private:
    void Reap();

    CompileRequest request_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    pid_t pid_ = -1;
    int socket_ = -1;
};

}  // namespace stand_in::worker
