#include "win32/window_manager_state.h"

#include "win32/x11_connection.h"

namespace stand_in::win32 {

WindowManagerState::WindowManagerState() = default;
WindowManagerState::~WindowManagerState() = default;

WindowManagerState& State() {
    static WindowManagerState state;
    return state;
}

WindowRecord* FindWindow(HWND window) {
    auto found = State().windows.find(window);
    return found == State().windows.end() ? nullptr : &found->second;
}

HWND FindWindowByXid(unsigned long xid) {
    if (xid == 0) return nullptr;
    for (auto& [handle, record] : State().windows) {
        if (record.xid == xid) return handle;
    }
    return nullptr;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG made = {};
    made.hwnd = window;
    made.message = message;
    made.wParam = wParam;
    made.lParam = lParam;
    made.time = timeGetTime();
    return made;
}

ThreadQueue& QueueOf(std::thread::id thread) { return State().queues[thread]; }

void PostToThread(std::thread::id thread, const MSG& message) {
    QueueOf(thread).posted.push_back(message);
}

void QueueIncomingSent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = FindWindow(window);
    if (!record) return;
    QueueOf(record->owner).incoming_sent.push_back(MakeMessage(window, message, wParam, lParam));
}

const WindowClass* FindClass(LPCSTR class_name) {
    if (!class_name) return nullptr;
    // A value below 0x10000 is a class atom, not a string.
    if (reinterpret_cast<uintptr_t>(class_name) < 0x10000) {
        auto atom = ATOM(reinterpret_cast<uintptr_t>(class_name));
        for (auto& [name, window_class] : State().classes) {
            if (window_class.atom == atom) return &window_class;
        }
        return nullptr;
    }
    auto found = State().classes.find(class_name);
    return found == State().classes.end() ? nullptr : &found->second;
}

X11Connection* ConnectionLocked() {
    WindowManagerState& state = State();
    if (state.display_lost) return nullptr;
    if (!state.x11) state.x11 = X11Connection::Open();
    return LiveConnectionLocked();
}

X11Connection* LiveConnectionLocked() {
    X11Connection* connection = State().x11.get();
    return connection && connection->usable() ? connection : nullptr;
}

}  // namespace stand_in::win32
