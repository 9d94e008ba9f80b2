// Per-thread message queues, posted and sent messages.
#include "win32/control_requests.h"
#include "win32/screen_saver.h"
#include "win32/window_manager_state.h"
#include "win32/x11_event_pump.h"

using namespace stand_in::win32;

namespace {

bool Matches(const MSG& message, HWND window, UINT first, UINT last) {
    if (window && message.hwnd != window) return false;
    if (first == 0 && last == 0) return true;
    return message.message >= first && message.message <= last;
}

// Sent messages that came from the X server reach their window procedure
// inside PeekMessageA, as Windows delivers sent messages.
void DeliverIncomingSent() {
    for (;;) {
        MSG sent;
        {
            std::lock_guard<std::recursive_mutex> lock(State().mutex);
            auto& incoming = QueueOf(std::this_thread::get_id()).incoming_sent;
            if (incoming.empty()) return;
            sent = incoming.front();
            incoming.pop_front();
        }
        // The server destroyed the window: finish it as DestroyWindow would.
        if (sent.message == WM_DESTROY)
            DestroyWindow(sent.hwnd);
        else
            SendMessageA(sent.hwnd, sent.message, sent.wParam, sent.lParam);
    }
}

}  // namespace

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg) {
    if (!lpMsg) return FALSE;
    PumpX11Events();
    WatchScreenBlanking();
    DeliverIncomingSent();
    DeliverControlRequests();

    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    auto& posted = QueueOf(std::this_thread::get_id()).posted;
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        if (!Matches(*it, hWnd, wMsgFilterMin, wMsgFilterMax)) continue;
        *lpMsg = *it;
        if (wRemoveMsg & PM_REMOVE) posted.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    // The host reads keys as virtual-key codes only; no character messages.
    (void)lpMsg;
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd) return 0;
    return SendMessageA(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    std::thread::id thread = std::this_thread::get_id();
    if (hWnd) {
        WindowRecord* record = FindWindow(hWnd);
        if (!record) return FALSE;
        thread = record->owner;
    }
    PostToThread(thread, MakeMessage(hWnd, Msg, wParam, lParam));
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        WindowRecord* record = FindWindow(hWnd);
        if (!record) return 0;
        procedure = record->procedure;
    }
    return procedure(hWnd, Msg, wParam, lParam);
}

void WINAPI PostQuitMessage(int nExitCode) {
    // In the same queue as posted messages, so the host meets WM_QUIT after
    // what was posted before it and never what was posted after.
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    PostToThread(std::this_thread::get_id(), MakeMessage(nullptr, WM_QUIT, WPARAM(nExitCode), 0));
}
