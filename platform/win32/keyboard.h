// System-wide key state for GetAsyncKeyState, from XInput2 raw key events.
#pragma once

#include <X11/Xlib.h>

#include "win32/x11_connection.h"

namespace stand_in::win32 {

// Expects State().mutex held; `cookie` carries its event data.
void TrackRawKeyEvent(X11Connection& connection, const XGenericEventCookie& cookie);

}  // namespace stand_in::win32
