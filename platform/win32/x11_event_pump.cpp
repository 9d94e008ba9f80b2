#include "win32/x11_event_pump.h"

#include "win32/event_translation.h"
#include "win32/keyboard.h"
#include "win32/window_manager_state.h"
#include "win32/x11_connection.h"

namespace stand_in::win32 {

namespace {

bool IsXInput2Event(X11Connection& connection, const XEvent& event) {
    return connection.has_xinput2() && event.type == GenericEvent &&
           event.xcookie.extension == connection.xinput2_opcode();
}

void Dispatch(X11Connection& connection, XEvent& event) {
    Display* display = connection.display();
    if (connection.input_method() && XFilterEvent(&event, None)) return;
    if (IsXInput2Event(connection, event)) {
        if (XGetEventData(display, &event.xcookie)) {
            TrackRawKeyEvent(connection, event.xcookie);
            XFreeEventData(display, &event.xcookie);
        }
        return;
    }
    TranslateWindowEvent(connection, event);
}

// Every X window went with the server; each gets its WM_DESTROY.
void CloseWindowsOfLostDisplay() {
    WindowManagerState& state = State();
    state.display_lost = true;
    for (auto& [handle, record] : state.windows) {
        if (record.headless) continue;
        record.xid = 0;
        record.input_context = nullptr;
        QueueIncomingSent(handle, WM_DESTROY, 0, 0);
    }
}

}  // namespace

void PumpX11Events() {
    WindowManagerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    X11Connection* connection = state.x11.get();
    if (!connection || state.display_lost) return;
    Display* display = connection->display();
    while (connection->usable() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (connection->usable()) Dispatch(*connection, event);
    }
    if (connection->lost()) CloseWindowsOfLostDisplay();
}

}  // namespace stand_in::win32
