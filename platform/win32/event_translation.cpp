#include "win32/event_translation.h"

#include <X11/Xutil.h>

#include "win32/virtual_keys.h"
#include "win32/window_manager_state.h"

namespace stand_in::win32 {

namespace {

constexpr LPARAM kPreviouslyDown = LPARAM(1) << 30;
constexpr LPARAM kReleasing = LPARAM(1u << 31);

LPARAM KeyMessageBits(unsigned keycode) {
    // Repeat count 1; X keycodes are evdev scan codes offset by 8.
    return 1 | LPARAM(((keycode - 8) & 0xFF) << 16);
}

int VirtualKeyOf(XKeyEvent& key) { return VirtualKeyFromKeysym(XLookupKeysym(&key, 0)); }

// Without detectable auto-repeat the server reports a held key as a release
// and a press with the same time; the pair means "still down".
bool TakeAutoRepeatPress(Display* display, const XKeyEvent& release) {
    if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type != KeyPress || next.xkey.window != release.window ||
        next.xkey.keycode != release.keycode || next.xkey.time != release.time)
        return false;
    XNextEvent(display, &next);
    return true;
}

void PostKey(HWND window, UINT message, int virtual_key, LPARAM bits) {
    WindowRecord* record = FindWindow(window);
    PostToThread(record->owner, MakeMessage(window, message, WPARAM(virtual_key), bits));
}

void OnKeyPress(HWND window, WindowRecord& record, XKeyEvent& key) {
    int virtual_key = VirtualKeyOf(key);
    bool repeat = record.keys_down[key.keycode];
    record.keys_down[key.keycode] = true;
    if (virtual_key)
        PostKey(window, WM_KEYDOWN, virtual_key,
                KeyMessageBits(key.keycode) | (repeat ? kPreviouslyDown : 0));
}

void OnKeyRelease(X11Connection& connection, HWND window, WindowRecord& record, XKeyEvent& key) {
    int virtual_key = VirtualKeyOf(key);
    if (TakeAutoRepeatPress(connection.display(), key)) {
        if (virtual_key)
            PostKey(window, WM_KEYDOWN, virtual_key, KeyMessageBits(key.keycode) | kPreviouslyDown);
        return;
    }
    record.keys_down[key.keycode] = false;
    if (virtual_key)
        PostKey(window, WM_KEYUP, virtual_key,
                KeyMessageBits(key.keycode) | kPreviouslyDown | kReleasing);
}

bool IsFocusOfWindowItself(const XFocusChangeEvent& focus) {
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab) return false;
    return focus.detail != NotifyPointer && focus.detail != NotifyPointerRoot &&
           focus.detail != NotifyDetailNone;
}

}  // namespace

void TranslateWindowEvent(X11Connection& connection, XEvent& event) {
    HWND window = FindWindowByXid(event.xany.window);
    WindowRecord* record = FindWindow(window);
    if (!record) return;
    WindowManagerState& state = State();

    switch (event.type) {
        case KeyPress: OnKeyPress(window, *record, event.xkey); break;
        case KeyRelease: OnKeyRelease(connection, window, *record, event.xkey); break;
        case FocusIn:
            if (!IsFocusOfWindowItself(event.xfocus)) break;
            state.focused = window;
            QueueIncomingSent(window, WM_IME_SETCONTEXT, TRUE, LPARAM(ISC_SHOWUIALL));
            break;
        case FocusOut:
            if (!IsFocusOfWindowItself(event.xfocus)) break;
            if (state.focused == window) state.focused = nullptr;
            // Keys released elsewhere never reach us; forget what we held.
            record->keys_down.reset();
            QueueIncomingSent(window, WM_IME_SETCONTEXT, FALSE, LPARAM(ISC_SHOWUIALL));
            break;
        case ClientMessage:
            if (event.xclient.message_type == connection.wm_protocols &&
                Atom(event.xclient.data.l[0]) == connection.wm_delete_window)
                QueueIncomingSent(window, WM_CLOSE, 0, 0);
            break;
        case ConfigureNotify:
            if (event.xconfigure.window != record->xid) break;
            record->client_width = event.xconfigure.width;
            record->client_height = event.xconfigure.height;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window != record->xid) break;
            // Someone else destroyed it: nothing left to free on the server.
            record->xid = 0;
            QueueIncomingSent(window, WM_DESTROY, 0, 0);
            break;
    }
}

}  // namespace stand_in::win32
