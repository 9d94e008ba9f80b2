#include "d3dx9/compile_prefetch.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "compiler_worker/file_watch.h"
#include "d3dx9/compile_client.h"
#include "d3dx9/source_file.h"

namespace stand_in {

namespace {

using Clock = std::chrono::steady_clock;

// Editors write a file in more than one step; the requests go once it is quiet.
constexpr auto kQuietTime = std::chrono::milliseconds(20);
// A file's two entry points, and a little more.
constexpr size_t kMostRequests = 4;

class Prefetch {
public:
    void SetSink(AheadBlobSink sink, void* context) {
        std::lock_guard<std::mutex> sink_lock(sink_mutex_);
        if (sink) {
            sink_ = sink;
            sink_context_ = context;
        } else if (sink_context_ == context) {
            // A removal counts only for the context now registered, so a late one from an earlier
            // owner leaves the newer sink in place.
            sink_ = nullptr;
            sink_context_ = nullptr;
        }
    }

    void Remember(const CompileRequest& request) {
        std::lock_guard<std::mutex> lock(mutex_);
        {
            std::lock_guard<std::mutex> sink_lock(sink_mutex_);
            if (!sink_) return;
        }
        auto known = std::find_if(requests_.begin(), requests_.end(),
                                  [&](const CompileRequest& r) { return SameRequest(r, request); });
        if (known != requests_.end()) requests_.erase(known);
        requests_.push_back(request);
        requests_.back().fault = WorkerFault::kNone;
        if (requests_.size() > kMostRequests) requests_.erase(requests_.begin());
        watch_.Watch(PathIn(request.working_directory, request.path));
        if (!thread_.joinable() && watch_.fd() >= 0) thread_ = std::thread([this] { Run(); });
    }

private:
    void Run() {
        // When the files were last written, while a prefetch is owed.
        bool owed = false;
        Clock::time_point written;
        for (;;) {
            int timeout_ms = -1;
            if (owed) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    written + kQuietTime - Clock::now());
                // Clamped because a negative timeout makes poll wait for ever. Writes at 0 and 15
                // ms make the requests due once, at 35 ms.
                timeout_ms = std::max<int>(0, static_cast<int>(left.count()));
            }
            pollfd watched{watch_.fd(), POLLIN, 0};
            poll(&watched, 1, timeout_ms);
            std::vector<CompileRequest> due;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!watch_.TakeChanged().empty()) {
                    owed = true;
                    written = Clock::now();
                }
                if (owed && Clock::now() >= written + kQuietTime) {
                    owed = false;
                    // Copied, so the compiles below run without the lock and don't hold up
                    // Remember.
                    due = requests_;
                }
            }
            for (const CompileRequest& request : due) {
                const std::optional<CompileOutput> out = CompileAheadInWorker(request);
                if (!out || !out->ok) continue;
                std::lock_guard<std::mutex> sink_lock(sink_mutex_);
                // Called under sink_mutex_, so the sink must not call SetAheadBlobSink or
                // RememberForPrefetch, which would lock it again on the same thread.
                if (sink_) sink_(sink_context_, out->blob);
            }
        }
    }

    std::mutex mutex_;  // the requests and the watch
    std::vector<CompileRequest> requests_;
    worker::FileWatch watch_;
    std::mutex sink_mutex_;
    AheadBlobSink sink_ = nullptr;
    void* sink_context_ = nullptr;
    std::thread thread_;
};

// NOTE: never destroyed: its thread may be inside a compile while the
// process ends, and the compile client it calls may be gone by then.
Prefetch& State() {
    static Prefetch* prefetch = new Prefetch();
    return *prefetch;
}

}  // namespace

void SetAheadBlobSink(AheadBlobSink sink, void* context) { State().SetSink(sink, context); }

void RememberForPrefetch(const CompileRequest& request) { State().Remember(request); }

}  // namespace stand_in
