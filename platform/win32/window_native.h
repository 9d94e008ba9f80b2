// What the Direct3D stand-in needs to know about a window made by the window
// manager stand-in.
#pragma once

#include "win32_api.h"

struct _XDisplay;

namespace stand_in::win32 {

// True for a live window of this process.
bool IsWindowAlive(HWND window);
// True when the window exists only inside the layer (no X server).
bool IsHeadlessWindow(HWND window);
// The X display and window behind an X-backed window; false otherwise.
bool GetX11Window(HWND window, _XDisplay** display, unsigned long* xid);
// The client area's size as last known, without asking the X server.
bool GetClientSize(HWND window, int* width, int* height);
// True once the X server has gone away under a window of this process; the
// host then ends with a failure exit code.
bool DisplayConnectionLost();

}  // namespace stand_in::win32
