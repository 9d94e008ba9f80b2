// Compiling ahead of F5: once the files a compile of the host's read are
// written and have stayed quiet a moment, the compile is made again, on a
// thread and in a worker process of its own, and its answer kept with the
// text of every file it read. F5 takes an answer only while those files read
// exactly the same, so it is always what compiling at F5 would give. The
// blob goes to the devices' program cache at once (program_cache.h), so the
// driver's work is done before F5 too.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compile_service/protocol.h"
#include "compile_service/worker_process.h"
#include "d3dx9/file_watch.h"

namespace stand_in::d3dx9 {

using compile_service::CompileOutput;
using compile_service::CompileRequest;

class CompilesAhead {
public:
    // `worker_path` names the worker executable to compile in, nullopt for none.
    explicit CompilesAhead(std::function<std::optional<std::string>()> worker_path);
    CompilesAhead(const CompilesAhead&) = delete;
    CompilesAhead& operator=(const CompilesAhead&) = delete;

    // The answer made ahead for `request`, if every file it read still reads
    // the same.
    std::optional<CompileOutput> Take(const CompileRequest& request);

    // The host compiled `request` into `output`, and makes its shader from
    // that: the files it read are watched from now on.
    void Remember(const CompileRequest& request, const CompileOutput& output);

    // For tests: waits until every file written has been compiled ahead and
    // handed over; false after `seconds`.
    bool WaitUntilSettled(double seconds);
    // How many compiles were made ahead, and the worker process they run in
    // (0 while none runs).
    int compiles_made();
    int worker_pid();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        CompileRequest request;
        std::vector<std::string> files;       // absolute: the main file and what it included
        std::optional<CompileOutput> answer;  // made ahead, ok, with the files' text
        std::vector<uint32_t> host_blob;      // the host's last shader was made from it
        bool written = false;                 // a file it read was written since
    };

    // The watch holds an event the thread has not read yet.
    bool EventUnread();
    // Marks the entries whose files were written since the last call; true
    // when a watched file was, and the quiet time starts again.
    bool NoteWrites(Clock::time_point now);
    Entry* Find(const CompileRequest& request);
    void Track(Entry* entry, const CompileOutput& output);
    void Run();
    // The requests whose files were written, once they have been quiet.
    std::vector<CompileRequest> TakeDue(Clock::time_point now);
    void CompileAhead(const CompileRequest& request);

    std::function<std::optional<std::string>()> worker_path_;
    std::mutex mutex_;  // all below but the worker, the thread's alone
    std::condition_variable settled_;
    // In the order the host first asked for them, which is the order it asks
    // at F5: the scene pass, the one the driver takes longest over, first.
    std::deque<Entry> entries_;
    FileWatch watch_;
    std::optional<Clock::time_point> quiet_until_;  // while a save waits
    bool compiling_ = false;
    int compiles_made_ = 0;
    int worker_pid_ = 0;
    compile_service::WorkerProcess worker_;
    std::thread thread_;
};

}  // namespace stand_in::d3dx9
