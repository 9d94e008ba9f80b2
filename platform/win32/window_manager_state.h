// Everything the window manager stand-in remembers: the Win32 window manager
// is process-wide by nature, so this is one state for the whole process.
// Touch it only with `mutex` held, and never call a WNDPROC while holding it.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "win32/async_key_state.h"
#include "win32/key_sources/key_sources.h"
#include "win32/screen_blanking_policy.h"
#include "win32_api.h"

struct _XIC;

namespace stand_in::win32 {

class X11Connection;

struct WindowClass {
    WNDCLASSEXA description;
    std::string name;
    ATOM atom;
};

struct WindowRecord {
    WNDPROC procedure = nullptr;
    std::string class_name;
    std::string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    // As created; the window is never moved or resized by the layer.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The X window's size as the server last reported it.
    int client_width = 0;
    int client_height = 0;
    bool headless = true;
    bool visible = false;
    // Set once DestroyWindow has begun, so WM_DESTROY handlers cannot recurse.
    bool destroying = false;
    std::thread::id owner;
    // 0 for headless windows and once the X window is gone.
    unsigned long xid = 0;
    _XIC* input_context = nullptr;
    uint32_t ime_show_ui_bits = 0;
    // Keycodes held down as this window saw them, to mark auto-repeats.
    std::bitset<256> keys_down;
};

struct ThreadQueue {
    std::deque<MSG> posted;
    // Sent messages that arrived from the X server, delivered by the next
    // PeekMessageA before any posted message.
    std::deque<MSG> incoming_sent;
};

// A control request from fxhost-key on its way to the host's window.
struct PendingControl {
    std::string text;
    std::string reply_to;
};

struct WindowManagerState {
    std::recursive_mutex mutex;

    bool headless_windows = false;
    std::map<std::string, WindowClass> classes;
    ATOM next_atom = 0xC000;

    std::map<HWND, WindowRecord> windows;
    uintptr_t next_handle = 0x10000;

    std::map<std::thread::id, ThreadQueue> queues;

    std::unique_ptr<X11Connection> x11;
    // Set for good when a connection dies; cleared only by a reset.
    bool display_lost = false;

    int cursor_display_count = 0;
    HWND focused = nullptr;
    AsyncKeyState keys;
    // Started by the first key query on a live X connection.
    std::unique_ptr<key_sources::KeySources> key_sources;
    std::deque<PendingControl> control_requests;
    // The layer's windows that take the host's answers, and where each goes.
    std::map<HWND, std::string> answer_windows;
    BlankingWatch blanking;

    WindowManagerState();
    ~WindowManagerState();
};

WindowManagerState& State();

// These expect State().mutex to be held.
WindowRecord* FindWindow(HWND window);
HWND FindWindowByXid(unsigned long xid);
MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ThreadQueue& QueueOf(std::thread::id thread);
void PostToThread(std::thread::id thread, const MSG& message);
void QueueIncomingSent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
const WindowClass* FindClass(LPCSTR class_name);

// Opens the display on first use; nullptr when there is no usable one.
X11Connection* ConnectionLocked();
// The connection if it is open and alive, without trying to open one.
X11Connection* LiveConnectionLocked();

}  // namespace stand_in::win32
