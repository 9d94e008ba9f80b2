#include "win32/keyboard.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

#include <memory>
#include <string>

#include "stand_in_testing.h"
#include "win32/control_requests.h"
#include "win32/virtual_keys.h"
#include "win32/window_manager_state.h"
#include "win32/x11_event_pump.h"

namespace stand_in::win32 {

namespace {

int VirtualKeyOfKeycode(Display* display, unsigned keycode) {
    return VirtualKeyFromKeysym(XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0));
}

// Without XInput2 only the keyboard as it is at this moment can be seen.
void PollKeymap(X11Connection& connection, int virtual_key) {
    char keymap[32] = {};
    XQueryKeymap(connection.display(), keymap);
    bool down = false;
    for (unsigned keycode = 8; keycode < 256 && !down; ++keycode) {
        if ((keymap[keycode / 8] >> (keycode % 8)) & 1)
            down = VirtualKeyOfKeycode(connection.display(), keycode) == virtual_key;
    }
    State().keys.SetPhysical(virtual_key, down);
}

// What the X server tells about keys, for the line that names the sources.
std::string DescribeServerKeys(const X11Connection& connection) {
    if (!connection.has_xinput2()) return "this window's keys (keymap polls, no XInput2)";
    if (key_sources::IsWaylandSession())
        return "keys while an XWayland window has the focus (XInput2 raw events)";
    return "keys from any window (XInput2 raw events)";
}

void PollKeySources(const X11Connection& connection) {
    WindowManagerState& state = State();
    if (!state.key_sources)
        state.key_sources = std::make_unique<key_sources::KeySources>(
            DescribeServerKeys(connection), OutputDebugStringA);
    state.key_sources->Poll([&state](int virtual_key) { state.keys.Tap(virtual_key); },
                            QueueControlRequest);
}

}  // namespace

void TrackRawKeyEvent(X11Connection& connection, const XGenericEventCookie& cookie) {
    if (cookie.evtype != XI_RawKeyPress && cookie.evtype != XI_RawKeyRelease) return;
    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
    int virtual_key = VirtualKeyOfKeycode(connection.display(), unsigned(raw->detail));
    State().keys.SetPhysical(virtual_key, cookie.evtype == XI_RawKeyPress);
}

}  // namespace stand_in::win32

using namespace stand_in::win32;

SHORT WINAPI GetAsyncKeyState(int vKey) {
    // Raw key events share the connection with window events; pumping here
    // queues the window's messages rather than losing them.
    PumpX11Events();
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    X11Connection* connection = LiveConnectionLocked();
    if (connection && !connection->has_xinput2() && vKey > 0 && vKey < 256)
        PollKeymap(*connection, vKey);
    if (connection) PollKeySources(*connection);
    return State().keys.Query(vKey);
}

namespace stand_in::testing {

void SetKeyDown(int virtual_key, bool down) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().keys.SetInjected(virtual_key, down);
}

void TapKey(int virtual_key) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().keys.Tap(virtual_key);
}

void ResetKeys() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().keys.Reset();
}

}  // namespace stand_in::testing
