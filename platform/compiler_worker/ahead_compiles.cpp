#include "compiler_worker/ahead_compiles.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include "d3dx9/source_file.h"

namespace stand_in::worker {

namespace {

// Editors write a file in several steps; compile once they are done.
constexpr auto kQuietTime = std::chrono::milliseconds(20);
constexpr size_t kRememberedRequests = 8;
// As long as the host waits for a compile: one that takes longer loops.
constexpr auto kHelperTimeLimit = std::chrono::seconds(5);
// The helper warms up after the host's first load, not during it.
constexpr auto kHelperStartDelay = std::chrono::seconds(1);
// About what the host's request for a sibling would cost it.
constexpr auto kSiblingWait = std::chrono::microseconds(200);

// Faults are injected into the host's own compiles only.
bool SameCleanRequest(const CompileRequest& a, const CompileRequest& b) {
    return SameRequest(a, b) && a.fault == WorkerFault::kNone && b.fault == WorkerFault::kNone;
}

bool InputsStillRead(const CompileRequest& request, const CompileOutput& answer) {
    return InputsReadTheSame(request.working_directory, answer.inputs);
}

// The main file and every file the compile read, absolute.
std::vector<std::string> FilesRead(const CompileRequest& request, const CompileOutput& output) {
    std::vector<std::string> files = {PathIn(request.working_directory, request.path)};
    for (const SourceInput& input : output.inputs) {
        const std::string path = PathIn(request.working_directory, input.path);
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }
    return files;
}

bool Readable(int fd, std::chrono::microseconds wait = std::chrono::microseconds(0)) {
    pollfd ready{fd, POLLIN, 0};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((wait - seconds).count() * 1000)};
    return ppoll(&ready, 1, &timeout, nullptr) > 0;
}

}  // namespace

std::optional<CompileOutput> AheadCompiles::Take(const CompileRequest& request) {
    const Entry* entry = Find(request);
    if (helper_.busy() && SameCleanRequest(helper_.request(), request)) {
        if (entry && entry->stale) {
            helper_.Abandon();
            helper_due_ = Clock::now() + kHelperStartDelay;
        } else {
            Collect();
        }
    }
    // A stale entry's files were written since its answer: no need to read them.
    if (!entry || !entry->answer || entry->stale || !InputsStillRead(request, *entry->answer))
        return std::nullopt;
    CompileOutput ready = *entry->answer;
    ready.compiled_ahead = true;
    return ready;
}

void AheadCompiles::StartSiblings(const CompileRequest& request) {
    // A helper still to start would answer later than the worker itself.
    if (helper_.busy() || !helper_.alive() || request.fault != WorkerFault::kNone) return;
    for (Entry& entry : entries_) {
        if (SameCleanRequest(entry.request, request) || !SameFile(entry.request, request)) continue;
        if (entry.answer && !entry.stale && InputsStillRead(entry.request, *entry.answer)) continue;
        if (helper_.Start(entry.request)) entry.stale = false;
        return;
    }
}

std::vector<ReadySibling> AheadCompiles::ReadySiblings(const CompileRequest& request) {
    std::vector<ReadySibling> ready;
    if (request.fault != WorkerFault::kNone) return ready;
    // A sibling still compiling is waited for a little: less than the round
    // trip the host would make for it.
    if (helper_.busy() && SameFile(helper_.request(), request) &&
        Readable(helper_.fd(), kSiblingWait)) {
        Collect();
    }
    for (const Entry& entry : entries_) {
        if (!SameFile(entry.request, request) || entry.request.entry == request.entry ||
            !entry.answer || entry.stale ||
            (helper_.busy() && SameCleanRequest(helper_.request(), entry.request))) {
            continue;
        }
        ready.push_back({entry.request.entry, *entry.answer});
        ready.back().output.compiled_ahead = true;
        // Compiled within the time of the answer it goes with.
        ready.back().output.worker_microseconds = 0;
    }
    return ready;
}

void AheadCompiles::Remember(const CompileRequest& request, const CompileOutput& output) {
    if (request.fault != WorkerFault::kNone) return;
    const auto known = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return SameCleanRequest(e.request, request);
    });
    if (known != entries_.end()) entries_.erase(known);
    Entry entry;
    entry.request = request;
    Track(&entry, output);
    entry.answer = output.ok ? std::optional<CompileOutput>(output) : std::nullopt;
    entry.stale = false;
    entries_.push_front(std::move(entry));
    if (entries_.size() > kRememberedRequests) entries_.pop_back();
    if (!helper_due_ && !helper_.alive()) helper_due_ = Clock::now() + kHelperStartDelay;
}

int AheadCompiles::PollTimeoutMs(Clock::time_point now) const {
    std::optional<Clock::time_point> wake = helper_due_;
    const auto earliest = [&](Clock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
    if (helper_.busy()) {
        earliest(helper_.started() + kHelperTimeLimit);
    } else if (quiet_from_) {
        earliest(*quiet_from_);
    }
    if (!wake) return -1;
    if (now >= *wake) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count());
}

void AheadCompiles::Step(Clock::time_point now) {
    MarkStale(watch_.TakeChanged(), now);
    if (helper_.busy() && (Readable(helper_.fd()) || now >= helper_.started() + kHelperTimeLimit))
        Collect();
    if (helper_due_ && now >= *helper_due_) {
        helper_due_.reset();
        helper_.Prepare();
    }
    if (!helper_.busy() && quiet_from_ && now >= *quiet_from_) StartNext();
}

void AheadCompiles::Track(Entry* entry, const CompileOutput& output) {
    entry->files = FilesRead(entry->request, output);
    for (const std::string& path : entry->files) watch_.Watch(path);
}

AheadCompiles::Entry* AheadCompiles::Find(const CompileRequest& request) {
    for (Entry& entry : entries_)
        if (SameCleanRequest(entry.request, request)) return &entry;
    return nullptr;
}

void AheadCompiles::MarkStale(const std::vector<std::string>& changed, Clock::time_point now) {
    if (changed.empty()) return;
    for (Entry& entry : entries_) {
        const bool touched = std::any_of(changed.begin(), changed.end(), [&](const std::string& p) {
            return std::find(entry.files.begin(), entry.files.end(), p) != entry.files.end();
        });
        // A compile of it still at work read what was there before: Take
        // abandons it rather than wait.
        if (touched) entry.stale = true;
    }
    quiet_from_ = now + kQuietTime;
}

void AheadCompiles::Collect() {
    const CompileRequest request = helper_.request();
    const auto left = helper_.started() + kHelperTimeLimit - Clock::now();
    std::optional<CompileOutput> output = helper_.Finish(static_cast<int>(
        std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count())));
    Entry* entry = Find(request);
    if (!entry) return;
    if (output && output->ok) {
        Track(entry, *output);
        entry->answer = std::move(output);
    } else {
        entry->answer.reset();
    }
}

void AheadCompiles::StartNext() {
    for (Entry& entry : entries_) {
        if (!entry.stale) continue;
        entry.stale = false;
        if (helper_.Start(entry.request)) return;
    }
    quiet_from_.reset();
}

}  // namespace stand_in::worker
