// The X side of a window: a top-level window of the screen's default visual.
// A Direct3D device presents through a child window of its own visual.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "win32/x11_connection.h"

namespace stand_in::win32 {

struct X11WindowRequest {
    std::string title;
    std::string class_name;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool borderless = false;
    bool cursor_hidden = false;
};

struct X11Window {
    Window xid = None;
};

std::optional<X11Window> CreateX11Window(X11Connection& connection,
                                         const X11WindowRequest& request);
void DestroyX11Window(X11Connection& connection, const X11Window& window);
void SetCursorHidden(X11Connection& connection, Window window, bool hidden);

}  // namespace stand_in::win32
