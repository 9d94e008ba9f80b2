// The X11 side of the windows the window manager stand-in makes, and the X11
// helpers it shares with the Direct3D stand-in's GLX context (as GLFW's
// window and GLX files share theirs): the one header of this layer the
// device includes.
#pragma once

#include <X11/Xlib.h>

// The handle alone, as win32_api.h declares it: that header's BOOL and the X
// extensions' clash, and the window layer's X11 files include both this and
// those extensions.
struct HWND__;
typedef HWND__* HWND;

namespace stand_in::win32 {

// True for a live window of this process.
bool IsWindowAlive(HWND window);
// True when the window exists only inside the layer (no X server).
bool IsHeadlessWindow(HWND window);
// The X display and window behind an X-backed window; false otherwise.
bool GetX11Window(HWND window, Display** display, unsigned long* xid);
// The client area's size as last known, without asking the X server.
bool GetClientSize(HWND window, int* width, int* height);
// True once the X server has gone away under a window of this process; the
// host then ends with a failure exit code.
bool DisplayConnectionLost();

// True while `display` is the open, live connection of the window manager.
bool X11DisplayIsOpen(Display* display);

// Catches X protocol errors raised between construction and Failed(), instead
// of letting them reach the process-wide handler.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    // Waits for the server to process everything sent so far.
    bool Failed();
    int error_code() const { return error_code_; }

private:
    static int Record(Display* display, XErrorEvent* error);
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
    XErrorTrap* enclosing_;
    int error_code_ = 0;
};

}  // namespace stand_in::win32
