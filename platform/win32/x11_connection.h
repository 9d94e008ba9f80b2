// The one X display connection the window manager stand-in talks to, with
// what the server offers and what happens when the server goes away.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <memory>

#include "win32/window_native.h"

namespace stand_in::win32 {

class X11Connection {
public:
    // nullptr when no X server answers at $DISPLAY.
    static std::unique_ptr<X11Connection> Open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return display_; }
    // True once the server has gone; from then on no X call may be made.
    bool lost() const { return lost_.load(); }
    bool usable() const { return !lost(); }

    Window root() const { return DefaultRootWindow(display_); }

    bool has_xinput2() const { return has_xinput2_; }
    int xinput2_opcode() const { return xinput2_opcode_; }
    bool has_screen_saver_info() const { return has_screen_saver_info_; }
    bool has_dpms() const { return has_dpms_; }

    // A 1x1 transparent cursor, made on first use.
    Cursor blank_cursor();
    // The input method, or None when Xlib offers none.
    XIM input_method() const { return input_method_; }

    Atom wm_protocols;
    Atom wm_delete_window;
    Atom net_wm_name;
    Atom utf8_string;
    Atom motif_wm_hints;

private:
    explicit X11Connection(Display* display);
    static void OnConnectionLost(Display* display, void* self);
    void DetectExtensions();
    void SelectRawKeyEvents();

    Display* display_;
    std::atomic<bool> lost_{false};
    bool has_xinput2_ = false;
    int xinput2_opcode_ = 0;
    bool has_screen_saver_info_ = false;
    bool has_dpms_ = false;
    Cursor blank_cursor_ = None;
    XIM input_method_ = nullptr;
};

}  // namespace stand_in::win32
