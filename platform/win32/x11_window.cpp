#include "win32/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>

namespace stand_in::win32 {

namespace {

constexpr long kWindowEvents =
    KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask | ExposureMask;

void SetTitle(X11Connection& connection, Window xid, const std::string& title) {
    Display* display = connection.display();
    XStoreName(display, xid, title.c_str());
    XChangeProperty(display, xid, connection.net_wm_name, connection.utf8_string, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    int(title.size()));
}

void SetClassHint(Display* display, Window xid, const std::string& class_name) {
    std::string name = class_name;
    std::string window_class = class_name;
    XClassHint hint;
    hint.res_name = name.data();
    hint.res_class = window_class.data();
    XSetClassHint(display, xid, &hint);
}

// Asks the window manager to keep the position the program chose.
void SetPlacementHints(Display* display, Window xid, const X11WindowRequest& request) {
    XSizeHints hints = {};
    hints.flags = USPosition | PPosition | USSize | PSize;
    hints.x = request.x;
    hints.y = request.y;
    hints.width = request.width;
    hints.height = request.height;
    XSetWMNormalHints(display, xid, &hints);
}

void RemoveDecorations(X11Connection& connection, Window xid) {
    // flags, functions, decorations, input mode, status; flag 2 = decorations.
    const long motif_hints[5] = {2, 0, 0, 0, 0};
    XChangeProperty(connection.display(), xid, connection.motif_wm_hints, connection.motif_wm_hints,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(motif_hints), 5);
}

}  // namespace

std::optional<X11Window> CreateX11Window(X11Connection& connection,
                                         const X11WindowRequest& request) {
    Display* display = connection.display();
    X11Window window;
    XSetWindowAttributes attributes = {};
    // 0 is black in every TrueColor visual.
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.event_mask = kWindowEvents;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
    if (request.cursor_hidden) {
        attributes.cursor = connection.blank_cursor();
        mask |= CWCursor;
    }

    XErrorTrap trap(display);
    window.xid = XCreateWindow(display, connection.root(), request.x, request.y,
                               unsigned(request.width), unsigned(request.height), 0, CopyFromParent,
                               InputOutput, CopyFromParent, mask, &attributes);
    if (trap.Failed()) {
        std::fprintf(stderr, "The X server refused to create an %dx%d window.\n", request.width,
                     request.height);
        return std::nullopt;
    }

    SetTitle(connection, window.xid, request.title);
    SetClassHint(display, window.xid, request.class_name);
    SetPlacementHints(display, window.xid, request);
    if (request.borderless) RemoveDecorations(connection, window.xid);
    Atom protocols[] = {connection.wm_delete_window};
    XSetWMProtocols(display, window.xid, protocols, 1);
    return window;
}

void DestroyX11Window(X11Connection& connection, const X11Window& window) {
    Display* display = connection.display();
    if (window.xid != None) XDestroyWindow(display, window.xid);
    XFlush(display);
}

void SetCursorHidden(X11Connection& connection, Window window, bool hidden) {
    if (hidden)
        XDefineCursor(connection.display(), window, connection.blank_cursor());
    else
        XUndefineCursor(connection.display(), window);
    XFlush(connection.display());
}

}  // namespace stand_in::win32
