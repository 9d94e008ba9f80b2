// The one place X window events become window messages.
#pragma once

#include <X11/Xlib.h>

#include "win32/x11_connection.h"

namespace stand_in::win32 {

// Expects State().mutex held. May take the event that follows `event` from
// the queue when the two together are one auto-repeat.
void TranslateWindowEvent(X11Connection& connection, XEvent& event);

}  // namespace stand_in::win32
