/*
 * Sends each queued request to a window of the calling thread as WM_COPYDATA, with a new answer
 * window whose entry in answer_windows remembers where the reply goes. The host answers by sending
 * WM_COPYDATA to that window, and AnswerWindowProc forwards the text and removes the window. While
 * the entry exists the request counts as unanswered, which is how DeliverControlRequests tells a
 * refusal from an answer already given.
 */
#include "win32/control_requests.h"

#include "win32/window_manager_state.h"

namespace stand_in::win32 {

namespace {

// Answer windows whose host never answered are dropped beyond this many.
constexpr size_t kMostUnanswered = 64;

void Answer(const std::string& reply_to, bool done, const std::string& line) {
    if (State().key_sources) State().key_sources->Reply(reply_to, done, line);
}

LRESULT CALLBACK AnswerWindowProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_COPYDATA || !lParam) return 0;
    const auto* answer = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    auto found = State().answer_windows.find(window);
    if (found == State().answer_windows.end()) return FALSE;
    // The length comes from cbData, so the text needs no terminating zero.
    const std::string line(static_cast<const char*>(answer->lpData), answer->cbData);
    Answer(found->second, answer->dwData == 1, line);
    State().answer_windows.erase(found);
    State().windows.erase(window);
    return TRUE;
}

// The host's window: the first live one of this thread's that is not an
// answer window.
HWND TargetWindowLocked() {
    for (auto& [handle, record] : State().windows) {
        if (record.owner == std::this_thread::get_id() && !record.destroying &&
            State().answer_windows.count(handle) == 0)
            return handle;
    }
    return nullptr;
}

HWND MakeAnswerWindowLocked(const std::string& reply_to) {
    WindowManagerState& state = State();
    // Both maps lose the handle together: windows holds the procedure, answer_windows the reply
    // address. The request behind the dropped entry gets no reply.
    if (state.answer_windows.size() >= kMostUnanswered) {
        state.windows.erase(state.answer_windows.begin()->first);
        state.answer_windows.erase(state.answer_windows.begin());
    }
    WindowRecord record;
    record.procedure = AnswerWindowProc;
    record.owner = std::this_thread::get_id();
    HWND handle = reinterpret_cast<HWND>(state.next_handle);
    state.next_handle += 0x10;
    state.windows.emplace(handle, std::move(record));
    state.answer_windows.emplace(handle, reply_to);
    return handle;
}

}  // namespace

void QueueControlRequest(const std::string& text, const std::string& reply_to) {
    State().control_requests.push_back(PendingControl{text, reply_to});
}

void DeliverControlRequests() {
    for (;;) {
        PendingControl request;
        HWND target = nullptr;
        HWND answer_window = nullptr;
        {
            // This lock ends before SendMessageA, so that it does not keep other threads from the
            // state while the host's procedure runs.
            std::lock_guard<std::recursive_mutex> lock(State().mutex);
            if (State().control_requests.empty()) return;
            request = std::move(State().control_requests.front());
            State().control_requests.pop_front();
            target = TargetWindowLocked();
            // Each pass removes a request even without a window, so the loop drains the queue with
            // refusals and ends.
            if (!target) {
                Answer(request.reply_to, false, "the host has no window yet");
                continue;
            }
            answer_window = MakeAnswerWindowLocked(request.reply_to);
        }
        // Points into request.text without copying; that string outlives the send, which returns
        // only after the procedure has.
        COPYDATASTRUCT data{kControlRequestTag, DWORD(request.text.size()), request.text.data()};
        if (!SendMessageA(target, WM_COPYDATA, WPARAM(answer_window), LPARAM(&data))) {
            std::lock_guard<std::recursive_mutex> lock(State().mutex);
            // Not taken and not answered: the window's procedure knows no such request.
            if (State().answer_windows.count(answer_window)) {
                Answer(request.reply_to, false, "the host does not take control requests");
                State().answer_windows.erase(answer_window);
                State().windows.erase(answer_window);
            }
        }
    }
}

}  // namespace stand_in::win32
