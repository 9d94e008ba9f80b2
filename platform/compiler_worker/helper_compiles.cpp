#include "compiler_worker/helper_compiles.h"

namespace stand_in::worker {

void HelperCompiles::Prepare() {
    if (process_.Alive()) return;
    if (const std::optional<std::string> executable = WorkerExecutable())
        process_.Start(*executable, kHelperArgument, Wake::kByDoorbell);
}

bool HelperCompiles::Start(const CompileRequest& request) {
    if (running_) return false;
    Prepare();
    CompileRequest sent = request;
    if (next_fault_ != WorkerFault::kNone) sent.fault = next_fault_;
    next_fault_ = WorkerFault::kNone;
    if (!process_.Send(sent)) {
        process_.Stop();
        return false;
    }
    running_ = request;
    started_ = Clock::now();
    return true;
}

void HelperCompiles::Abandon() {
    running_.reset();
    process_.Stop();
}

std::optional<CompileOutput> HelperCompiles::Finish(int timeout_ms) {
    if (!running_) return std::nullopt;
    running_.reset();
    CompileOutput out;
    std::vector<ReadySibling> none;
    if (process_.Receive(timeout_ms, &out, &none) == ReceiveStatus::kOk) return out;
    process_.Stop();
    return std::nullopt;
}

}  // namespace stand_in::worker
