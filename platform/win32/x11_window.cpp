#include "win32/x11_window.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <memory>

namespace stand_in::wm {

namespace {

constexpr long kWindowEvents =
    KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask | ExposureMask;

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

// RGBA8, double buffered, drawable by GLX on a window. A 24-bit visual is
// preferred: a 32-bit one would let a compositor blend the picture with
// whatever lies behind it.
XVisualInfo* ChooseGlxVisual(Display* display)
{
    int screen = DefaultScreen(display);
    const int attributes[] = {GLX_X_RENDERABLE,  True,           GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,   GLX_RGBA_BIT,   GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
                              GLX_RED_SIZE,      8,              GLX_GREEN_SIZE,    8,
                              GLX_BLUE_SIZE,     8,              GLX_ALPHA_SIZE,    8,
                              GLX_DOUBLEBUFFER,  True,           None};
    int count = 0;
    std::unique_ptr<GLXFBConfig, XFreeDeleter> configs(
        glXChooseFBConfig(display, screen, attributes, &count));
    if (!configs || count == 0)
        return nullptr;
    XVisualInfo* fallback = nullptr;
    for (int i = 0; i < count; ++i) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs.get()[i]);
        if (!visual)
            continue;
        if (visual->depth == 24) {
            if (fallback)
                XFree(fallback);
            return visual;
        }
        if (fallback)
            XFree(visual);
        else
            fallback = visual;
    }
    return fallback;
}

void SetTitle(X11Connection& connection, Window xid, const std::string& title)
{
    Display* display = connection.display();
    XStoreName(display, xid, title.c_str());
    XChangeProperty(display, xid, connection.net_wm_name, connection.utf8_string, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    int(title.size()));
}

void SetClassHint(Display* display, Window xid, const std::string& class_name)
{
    std::string name = class_name;
    std::string window_class = class_name;
    XClassHint hint;
    hint.res_name = name.data();
    hint.res_class = window_class.data();
    XSetClassHint(display, xid, &hint);
}

// Asks the window manager to keep the position the program chose.
void SetPlacementHints(Display* display, Window xid, const X11WindowRequest& request)
{
    XSizeHints hints = {};
    hints.flags = USPosition | PPosition | USSize | PSize;
    hints.x = request.x;
    hints.y = request.y;
    hints.width = request.width;
    hints.height = request.height;
    XSetWMNormalHints(display, xid, &hints);
}

void RemoveDecorations(X11Connection& connection, Window xid)
{
    // flags, functions, decorations, input mode, status; flag 2 = decorations.
    const long motif_hints[5] = {2, 0, 0, 0, 0};
    XChangeProperty(connection.display(), xid, connection.motif_wm_hints,
                    connection.motif_wm_hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif_hints), 5);
}

}  // namespace

std::optional<X11Window> CreateX11Window(X11Connection& connection,
                                         const X11WindowRequest& request)
{
    Display* display = connection.display();
    int screen = DefaultScreen(display);
    std::unique_ptr<XVisualInfo, XFreeDeleter> visual(ChooseGlxVisual(display));
    if (!visual) {
        std::fprintf(stderr,
                     "The X server offers no double-buffered RGBA8 GLX visual; the window "
                     "uses the default visual and OpenGL will not be able to draw to it.\n");
    }
    Visual* x_visual = visual ? visual->visual : DefaultVisual(display, screen);
    int depth = visual ? visual->depth : DefaultDepth(display, screen);

    X11Window window;
    window.colormap = XCreateColormap(display, connection.root(), x_visual, AllocNone);
    XSetWindowAttributes attributes = {};
    // 0 is black in every TrueColor visual, whichever colormap.
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.colormap = window.colormap;
    attributes.event_mask = kWindowEvents;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWColormap | CWEventMask;
    if (request.cursor_hidden) {
        attributes.cursor = connection.blank_cursor();
        mask |= CWCursor;
    }

    XErrorTrap trap(display);
    window.xid = XCreateWindow(display, connection.root(), request.x, request.y,
                               unsigned(request.width), unsigned(request.height), 0, depth,
                               InputOutput, x_visual, mask, &attributes);
    if (trap.Failed()) {
        std::fprintf(stderr, "The X server refused to create an %dx%d window.\n", request.width,
                     request.height);
        XFreeColormap(display, window.colormap);
        return std::nullopt;
    }

    SetTitle(connection, window.xid, request.title);
    SetClassHint(display, window.xid, request.class_name);
    SetPlacementHints(display, window.xid, request);
    if (request.borderless)
        RemoveDecorations(connection, window.xid);
    Atom protocols[] = {connection.wm_delete_window};
    XSetWMProtocols(display, window.xid, protocols, 1);
    return window;
}

void DestroyX11Window(X11Connection& connection, const X11Window& window)
{
    Display* display = connection.display();
    if (window.xid != None)
        XDestroyWindow(display, window.xid);
    if (window.colormap != None)
        XFreeColormap(display, window.colormap);
    XFlush(display);
}

void SetCursorHidden(X11Connection& connection, Window window, bool hidden)
{
    if (hidden)
        XDefineCursor(connection.display(), window, connection.blank_cursor());
    else
        XUndefineCursor(connection.display(), window);
    XFlush(connection.display());
}

}  // namespace stand_in::wm
