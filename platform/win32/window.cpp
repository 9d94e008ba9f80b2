// Window lifetime and visibility, X-backed or living only inside the layer.
#include <X11/Xlib.h>

#include "stand_in_testing.h"
#include "win32/ime.h"
#include "win32/window_manager_state.h"
#include "win32/window_native.h"
#include "win32/x11_connection.h"
#include "win32/x11_window.h"

using namespace stand_in::win32;

namespace {

void ReleaseXResources(WindowRecord& record) {
    X11Connection* connection = LiveConnectionLocked();
    if (record.headless || !connection) return;
    DestroyInputContext(record);
    X11Window window;
    window.xid = record.xid;
    DestroyX11Window(*connection, window);
    record.xid = 0;
}

}  // namespace

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                            int X, int Y, int nWidth, int nHeight, HWND, HMENU, HINSTANCE, LPVOID) {
    WindowManagerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    const WindowClass* window_class = FindClass(lpClassName);
    if (!window_class || nWidth <= 0 || nHeight <= 0) return nullptr;

    WindowRecord record;
    record.procedure = window_class->description.lpfnWndProc;
    record.class_name = window_class->name;
    record.title = lpWindowName ? lpWindowName : "";
    record.style = dwStyle;
    record.ex_style = dwExStyle;
    record.x = X;
    record.y = Y;
    record.width = nWidth;
    record.height = nHeight;
    record.client_width = nWidth;
    record.client_height = nHeight;
    record.owner = std::this_thread::get_id();
    record.headless = state.headless_windows;
    if (!record.headless) {
        X11Connection* connection = ConnectionLocked();
        if (!connection) return nullptr;
        X11WindowRequest request;
        request.title = record.title;
        request.class_name = window_class->name;
        request.x = X;
        request.y = Y;
        request.width = nWidth;
        request.height = nHeight;
        request.borderless = (dwStyle & WS_POPUP) != 0;
        request.cursor_hidden = state.cursor_display_count < 0;
        std::optional<X11Window> window = CreateX11Window(*connection, request);
        if (!window) return nullptr;
        record.xid = window->xid;
    }

    HWND handle = reinterpret_cast<HWND>(state.next_handle);
    // Handles are never reused, so a stale one stays invalid.
    state.next_handle += 0x10;
    state.windows.emplace(handle, std::move(record));
    return handle;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
    WindowManagerState& state = State();
    {
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        WindowRecord* record = FindWindow(hWnd);
        if (!record || record->destroying) return FALSE;
        record->destroying = true;
    }
    SendMessageA(hWnd, WM_DESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (WindowRecord* record = FindWindow(hWnd)) {
        ReleaseXResources(*record);
        state.windows.erase(hWnd);
    }
    if (state.focused == hWnd) state.focused = nullptr;
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowRecord* record = FindWindow(hWnd);
    if (!record) return FALSE;
    bool was_visible = record->visible;
    record->visible = nCmdShow != SW_HIDE;
    X11Connection* connection = LiveConnectionLocked();
    if (connection && record->xid) {
        if (record->visible)
            XMapRaised(connection->display(), record->xid);
        else
            XUnmapWindow(connection->display(), record->xid);
        XFlush(connection->display());
    }
    return was_visible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowRecord* record = FindWindow(hWnd);
    if (!record) return FALSE;
    if (X11Connection* connection = LiveConnectionLocked()) XFlush(connection->display());
    return TRUE;
}

int WINAPI ShowCursor(BOOL bShow) {
    WindowManagerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    bool was_hidden = state.cursor_display_count < 0;
    state.cursor_display_count += bShow ? 1 : -1;
    bool hidden = state.cursor_display_count < 0;
    X11Connection* connection = LiveConnectionLocked();
    if (connection && hidden != was_hidden) {
        for (auto& [handle, record] : state.windows) {
            if (record.xid) SetCursorHidden(*connection, record.xid, hidden);
        }
    }
    return state.cursor_display_count;
}

namespace stand_in::win32 {

bool IsWindowAlive(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return FindWindow(window) != nullptr;
}

bool IsHeadlessWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowRecord* record = FindWindow(window);
    return record && record->headless;
}

bool GetX11Window(HWND window, Display** display, unsigned long* xid) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowRecord* record = FindWindow(window);
    X11Connection* connection = LiveConnectionLocked();
    if (!record || !record->xid || !connection) return false;
    if (display) *display = connection->display();
    if (xid) *xid = record->xid;
    return true;
}

bool GetClientSize(HWND window, int* width, int* height) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowRecord* record = FindWindow(window);
    if (!record) return false;
    *width = record->client_width;
    *height = record->client_height;
    return true;
}

bool X11DisplayIsOpen(Display* display) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    X11Connection* connection = LiveConnectionLocked();
    return connection && connection->display() == display;
}

bool DisplayConnectionLost() {
    WindowManagerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    return state.display_lost || (state.x11 && state.x11->lost());
}

}  // namespace stand_in::win32

namespace stand_in {

void UseHeadlessWindows(bool headless) {
    std::lock_guard<std::recursive_mutex> lock(win32::State().mutex);
    win32::State().headless_windows = headless;
}

}  // namespace stand_in

namespace stand_in::testing {

uint32_t ImeShowUiBits(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowRecord* record = FindWindow(window);
    return record ? record->ime_show_ui_bits : 0;
}

WindowFacts DescribeWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowFacts facts;
    WindowRecord* record = FindWindow(window);
    if (!record) return facts;
    facts.exists = true;
    facts.style = record->style;
    facts.ex_style = record->ex_style;
    facts.title = record->title;
    facts.class_name = record->class_name;
    facts.x = record->x;
    facts.y = record->y;
    facts.width = record->width;
    facts.height = record->height;
    facts.visible = record->visible;
    return facts;
}

int CursorShowCount() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().cursor_display_count;
}

void ResetWindowManager() {
    WindowManagerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    for (auto& [handle, record] : state.windows) ReleaseXResources(record);
    state.windows.clear();
    state.classes.clear();
    state.queues.clear();
    state.x11.reset();
    state.display_lost = false;
    state.cursor_display_count = 0;
    state.focused = nullptr;
    state.keys.Reset();
    state.key_sources.reset();
    state.control_requests.clear();
    state.answer_windows.clear();
    state.blanking = BlankingWatch();
}

}  // namespace stand_in::testing
