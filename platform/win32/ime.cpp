#include "win32/ime.h"

#include <X11/Xlib.h>

#include "win32/x11_connection.h"

namespace stand_in::win32 {

void ApplyImeContext(HWND window, bool active, uint32_t show_ui_bits) {
    WindowRecord* record = FindWindow(window);
    if (!record) return;
    record->ime_show_ui_bits = show_ui_bits;

    X11Connection* connection = LiveConnectionLocked();
    if (!connection || !record->xid || !connection->input_method()) return;
    if (!record->input_context && !(show_ui_bits & ISC_SHOWUICOMPOSITIONWINDOW)) {
        // Preedit and status "nothing": the input method shows no window of
        // its own over ours.
        XErrorTrap trap(connection->display());
        record->input_context = XCreateIC(connection->input_method(), XNInputStyle,
                                          XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                                          record->xid, XNFocusWindow, record->xid, nullptr);
    }
    if (!record->input_context) return;
    if (active)
        XSetICFocus(record->input_context);
    else
        XUnsetICFocus(record->input_context);
}

void DestroyInputContext(WindowRecord& record) {
    if (record.input_context) {
        XDestroyIC(record.input_context);
        record.input_context = nullptr;
    }
}

}  // namespace stand_in::win32
