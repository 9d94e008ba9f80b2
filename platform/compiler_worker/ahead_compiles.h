// Compiles ahead: when a file a recent compile read is written, that compile
// runs again in the background, so the host's next request for it (the author
// saves, then presses F5) finds the answer ready. An answer is handed out only
// while every file it read still reads the same, so it is always what
// compiling at the time of the request would give.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "compiler_worker/file_watch.h"
#include "compiler_worker/helper_compiles.h"
#include "d3dx9/compile_protocol.h"

namespace stand_in::worker {

class AheadCompiles {
public:
    using Clock = std::chrono::steady_clock;

    // The answer prepared for `request`, if it still holds. A background compile
    // of the same request is waited for, unless its files changed since it began:
    // then it is abandoned, as it may be stuck on what they were.
    std::optional<CompileOutput> Take(const CompileRequest& request);

    // The worker is about to compile `request` for the host, its answer having
    // gone stale: the host asks for the file's other entry points next, so one
    // of them starts compiling alongside.
    void StartSiblings(const CompileRequest& request);

    // The answers ready for the file's other entry points, to go with the
    // answer to `request`: the host checks their files before it uses one.
    std::vector<ReadySibling> ReadySiblings(const CompileRequest& request);

    // Test-only: the next background compile hangs its helper.
    void FaultNextBackgroundCompile(WorkerFault fault) { helper_.FaultNextCompile(fault); }

    // A compile the worker just made for the host: kept, and its files watched.
    void Remember(const CompileRequest& request, const CompileOutput& output);

    // What the worker's poll waits on besides the host: -1 for none.
    int watch_fd() const { return watch_.fd(); }
    int helper_fd() const { return helper_.fd(); }
    // How long the poll may sleep before Step has work (-1: until a descriptor
    // wakes it).
    int PollTimeoutMs(Clock::time_point now) const;

    // Reads file events and finished compiles, and starts the next background
    // compile.
    void Step(Clock::time_point now);

private:
    struct Entry {
        CompileRequest request;
        std::vector<std::string> files;       // absolute: the main file and what it read
        std::optional<CompileOutput> answer;  // an ok compile, with its inputs
        bool stale = false;                   // a file it read was written since
    };

    Entry* Find(const CompileRequest& request);
    // The files `output` read become the entry's, and are watched.
    void Track(Entry* entry, const CompileOutput& output);
    void MarkStale(const std::vector<std::string>& changed, Clock::time_point now);
    void Collect();  // waits for the helper's answer, up to its time limit
    void StartNext();

    std::deque<Entry> entries_;  // most recent first
    FileWatch watch_;
    HelperCompiles helper_;
    std::optional<Clock::time_point> quiet_from_;  // when files stopped changing
    std::optional<Clock::time_point> helper_due_;  // when to start the helper
};

}  // namespace stand_in::worker
