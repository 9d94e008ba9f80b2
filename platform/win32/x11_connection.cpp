#include "win32/x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "win32/display_loss_watchdog.h"
#include "win32/x11_display_probe.h"

namespace stand_in::win32 {

namespace {

// Process-wide, as Xlib's handlers are: report and carry on, so that a stray
// request on a window the server already dropped does not end the host.
int ReportProtocolError(Display* display, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d.%d)\n", text, error->request_code,
                 error->minor_code);
    return 0;
}

int ReportConnectionLost(Display* display) {
    std::fprintf(stderr, "The X server at %s went away; closing the window.\n",
                 DisplayString(display));
    return 0;
}

thread_local XErrorTrap* active_trap = nullptr;

}  // namespace

std::unique_ptr<X11Connection> X11Connection::Open() {
    // A loaded server now and then drops a connection as it accepts it; a
    // few more tries within about 100 ms get through, where a server that is
    // not there or refuses us is not tried again.
    constexpr int kTries = 5;
    const char* name = std::getenv("DISPLAY");
    std::chrono::milliseconds pause(5);
    for (int attempt = 1;; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr))
            return std::unique_ptr<X11Connection>(new X11Connection(display));
        const DisplayProbe probe = ProbeDisplay(name);
        const bool worth_another_try =
            probe.answer == DisplayAnswer::kDropped || probe.answer == DisplayAnswer::kAccepted;
        if (!worth_another_try || attempt == kTries) {
            std::string line = DescribeDisplayFailure(name, probe);
            if (worth_another_try) line += " (" + std::to_string(attempt) + " tries)";
            std::fprintf(stderr, "%s\n", line.c_str());
            return nullptr;
        }
        std::this_thread::sleep_for(pause);
        pause *= 2;
    }
}

X11Connection::X11Connection(Display* display) : display_(display) {
    XSetErrorHandler(ReportProtocolError);
    XSetIOErrorHandler(ReportConnectionLost);
    XSetIOErrorExitHandler(display_, OnConnectionLost, this);

    wm_protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    wm_delete_window = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    net_wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8_string = XInternAtom(display_, "UTF8_STRING", False);
    motif_wm_hints = XInternAtom(display_, "_MOTIF_WM_HINTS", False);

    DetectExtensions();
    if (has_xinput2_) SelectRawKeyEvents();

    // Auto-repeat then arrives as presses alone; event translation still
    // handles release/press pairs where the server cannot do this.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);

    XSetLocaleModifiers("");
    input_method_ = XOpenIM(display_, nullptr, nullptr, nullptr);
}

X11Connection::~X11Connection() {
    // A dead connection cannot be closed cleanly; Xlib would only fail again.
    if (lost()) return;
    if (input_method_) XCloseIM(input_method_);
    if (blank_cursor_ != None) XFreeCursor(display_, blank_cursor_);
    XCloseDisplay(display_);
}

void X11Connection::OnConnectionLost(Display*, void* self) {
    // Returning here, instead of exiting, is what XSetIOErrorExitHandler allows.
    static_cast<X11Connection*>(self)->lost_ = true;
    NoteDisplayLost();
}

void X11Connection::DetectExtensions() {
    int event_base = 0;
    int error_base = 0;
    if (XQueryExtension(display_, "XInputExtension", &xinput2_opcode_, &event_base, &error_base)) {
        // 2.1 delivers raw events to every client that selects them.
        int major = 2;
        int minor = 2;
        has_xinput2_ = XIQueryVersion(display_, &major, &minor) == Success &&
                       (major > 2 || (major == 2 && minor >= 1));
    }
    has_screen_saver_info_ = XScreenSaverQueryExtension(display_, &event_base, &error_base);
    has_dpms_ = DPMSQueryExtension(display_, &event_base, &error_base) && DPMSCapable(display_);
}

void X11Connection::SelectRawKeyEvents() {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISelectEvents(display_, root(), &mask, 1);
}

Cursor X11Connection::blank_cursor() {
    if (blank_cursor_ == None) {
        char empty = 0;
        Pixmap pixmap = XCreateBitmapFromData(display_, root(), &empty, 1, 1);
        XColor black = {};
        blank_cursor_ = XCreatePixmapCursor(display_, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(display_, pixmap);
    }
    return blank_cursor_;
}

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(Record);
    enclosing_ = active_trap;
    active_trap = this;
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    active_trap = enclosing_;
}

bool XErrorTrap::Failed() {
    XSync(display_, False);
    return error_code_ != 0;
}

int XErrorTrap::Record(Display* display, XErrorEvent* error) {
    if (active_trap && active_trap->display_ == display) {
        if (active_trap->error_code_ == 0) active_trap->error_code_ = error->error_code;
        return 0;
    }
    return ReportProtocolError(display, error);
}

}  // namespace stand_in::win32
