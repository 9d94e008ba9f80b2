#include "d3dx9/compiles_ahead.h"

#include <poll.h>

#include <algorithm>
#include <utility>

#include "compile_service/source_file.h"
#include "program_cache.h"

namespace stand_in::d3dx9 {

namespace {

// Editors write a file in more than one step; the compiles start once it is quiet.
constexpr auto kQuietTime = std::chrono::milliseconds(20);
// A file's two entry points, and a little more.
constexpr size_t kMostEntries = 4;

}  // namespace

CompilesAhead::CompilesAhead(std::function<std::optional<std::string>()> worker_path)
    : worker_path_(std::move(worker_path)) {}

std::optional<CompileOutput> CompilesAhead::Take(const CompileRequest& request) {
    std::optional<CompileOutput> answer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (Entry* entry = Find(request)) answer = entry->answer;
    }
    // Read again outside the lock: the thread may hand an answer over meanwhile.
    if (!answer || !compile_service::InputsReadTheSame(request.working_directory, answer->inputs))
        return std::nullopt;
    return answer;
}

void CompilesAhead::Remember(const CompileRequest& request, const CompileOutput& output) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = Find(request);
    if (!entry) {
        if (entries_.size() == kMostEntries) entries_.pop_front();
        entries_.push_back({request, {}, std::nullopt, {}, false});
        entry = &entries_.back();
    }
    if (output.ok) entry->host_blob = output.blob;
    Track(entry, output);
    if (!thread_.joinable() && watch_.fd() >= 0) thread_ = std::thread([this] { Run(); });
}

bool CompilesAhead::WaitUntilSettled(double seconds) {
    const auto done = [&] { return !quiet_until_ && !compiling_ && !EventUnread(); };
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
    while (!done()) {
        // A write is seen by the thread, not signalled here: look again now and then.
        settled_.wait_until(lock, std::min(deadline, Clock::now() + kQuietTime));
        if (Clock::now() >= deadline) return done();
    }
    return true;
}

bool CompilesAhead::EventUnread() {
    pollfd ready{watch_.fd(), POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
}

int CompilesAhead::compiles_made() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return compiles_made_;
}

int CompilesAhead::worker_pid() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return worker_pid_;
}

CompilesAhead::Entry* CompilesAhead::Find(const CompileRequest& request) {
    for (Entry& entry : entries_)
        if (compile_service::SameRequest(entry.request, request)) return &entry;
    return nullptr;
}

void CompilesAhead::Track(Entry* entry, const CompileOutput& output) {
    std::vector<std::string> files = {
        compile_service::PathIn(entry->request.working_directory, entry->request.path)};
    for (const compile_service::SourceInput& input : output.inputs) {
        const std::string path =
            compile_service::PathIn(entry->request.working_directory, input.path);
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }
    for (const std::string& path : files) watch_.Watch(path);
    entry->files = std::move(files);
}

void CompilesAhead::Run() {
    for (;;) {
        int timeout_ms = -1;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (quiet_until_) {
                timeout_ms = static_cast<int>(std::max<int64_t>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(*quiet_until_ - Clock::now())
                           .count()));
            }
        }
        pollfd watched{watch_.fd(), POLLIN, 0};
        poll(&watched, 1, timeout_ms);
        const std::vector<CompileRequest> due = TakeDue(Clock::now());
        for (size_t i = 0; i < due.size(); ++i) {
            {
                // A later save is waited for: these would read what it replaces.
                const std::lock_guard<std::mutex> lock(mutex_);
                if (NoteWrites(Clock::now())) {
                    for (size_t left = i; left < due.size(); ++left)
                        if (Entry* entry = Find(due[left])) entry->written = true;
                    break;
                }
            }
            CompileAhead(due[i]);
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        compiling_ = false;
        settled_.notify_all();
    }
}

bool CompilesAhead::NoteWrites(Clock::time_point now) {
    const std::vector<std::string> changed = watch_.TakeChanged();
    for (Entry& entry : entries_) {
        for (const std::string& path : changed)
            if (std::find(entry.files.begin(), entry.files.end(), path) != entry.files.end())
                entry.written = true;
    }
    if (!changed.empty()) quiet_until_ = now + kQuietTime;
    return !changed.empty();
}

std::vector<CompileRequest> CompilesAhead::TakeDue(Clock::time_point now) {
    const std::lock_guard<std::mutex> lock(mutex_);
    NoteWrites(now);
    std::vector<CompileRequest> due;
    if (!quiet_until_ || now < *quiet_until_) return due;
    quiet_until_.reset();
    for (Entry& entry : entries_) {
        if (!entry.written) continue;
        entry.written = false;
        due.push_back(entry.request);
    }
    compiling_ = !due.empty();
    settled_.notify_all();
    return due;
}

void CompilesAhead::CompileAhead(const CompileRequest& request) {
    const std::optional<std::string> executable = worker_path_();
    std::optional<CompileOutput> answer =
        executable ? worker_.Compile(*executable, request) : std::nullopt;
    std::vector<uint32_t> replaced;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++compiles_made_;
        worker_pid_ = worker_.pid();
        Entry* entry = Find(request);
        if (!entry) return;
        if (!answer || !answer->ok) {
            entry->answer.reset();
            return;
        }
        Track(entry, *answer);
        entry->answer = answer;
        replaced = entry->host_blob;
    }
    // The new program draws where the one it replaces did.
    const D3DFORMAT format = TargetFormatDrawnBy(replaced);
    if (format != D3DFMT_UNKNOWN) PrepareProgram(answer->blob, format);
}

}  // namespace stand_in::d3dx9
