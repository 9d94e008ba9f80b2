// The window manager stand-in against a real X server: a private Xvfb per
// test, watched from a second connection as a window manager would see it.
#include <gtest/gtest.h>

// The layer's headers first: GL's headers define APIENTRY only when unset.
#include "../platform/d3d9/gl_context.h"
#include "../platform/win32/window_native.h"
#include "stand_in_testing.h"
#include "xvfb_server.h"

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using fixture::ScopedDisplayVariable;
using fixture::XvfbServer;

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Received> received;
// Whether SC_SCREENSAVE / SC_MONITORPOWER reach default processing.
bool allow_blanking = false;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({message, wParam, lParam});
    if (message == WM_SYSCOMMAND && !allow_blanking &&
        ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER))
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

size_t CountReceived(UINT message, WPARAM wParam) {
    size_t count = 0;
    for (const Received& each : received) count += each.message == message && each.wParam == wParam;
    return count;
}

std::vector<Received> KeyMessagesReceived() {
    std::vector<Received> keys;
    for (const Received& each : received) {
        if (each.message == WM_KEYDOWN || each.message == WM_KEYUP) keys.push_back(each);
    }
    return keys;
}

std::vector<UINT> MessagesReceived() {
    std::vector<UINT> messages;
    for (const Received& each : received) messages.push_back(each.message);
    return messages;
}

// Fails the test rather than hanging when something never arrives.
constexpr auto kPatience = std::chrono::seconds(15);

class X11WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<XvfbServer>();
        ASSERT_TRUE(server_->running()) << "Xvfb did not start on any display :90..:150";
        display_variable_ =
            std::make_unique<ScopedDisplayVariable>(server_->display_name().c_str());
        stand_in::testing::UseHeadlessWindows(false);
        stand_in::testing::ResetWindowManager();
        received.clear();
        allow_blanking = false;
        observer_ = XOpenDisplay(server_->display_name().c_str());
        ASSERT_NE(observer_, nullptr);

        WNDCLASSEXA description = {};
        description.cbSize = sizeof description;
        description.lpfnWndProc = RecordingProc;
        description.hInstance = GetModuleHandleA(nullptr);
        description.lpszClassName = "test";
        ASSERT_NE(RegisterClassExA(&description), 0);
    }

    void TearDown() override {
        stand_in::testing::ResetWindowManager();
        CloseObserver();
        display_variable_.reset();
        server_.reset();
    }

    void CloseObserver() {
        if (observer_) XCloseDisplay(observer_);
        observer_ = nullptr;
    }

    HWND MakeShownWindow(DWORD style = WS_POPUP) {
        HWND window = CreateWindowExA(WS_EX_APPWINDOW, "test", "test", style, 0, 0, 800, 600,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        EXPECT_TRUE(WaitViewable(XidOf(window)));
        // What a window manager would do with a new top-level window.
        FocusFromObserver(XidOf(window));
        return window;
    }

    static Window XidOf(HWND window) {
        unsigned long xid = 0;
        EXPECT_TRUE(stand_in::win32::GetX11Window(window, nullptr, &xid));
        return xid;
    }

    // Runs the host's kind of message loop until `done` holds.
    bool PumpUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool WaitViewable(Window xid) {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(observer_, xid, &attributes) &&
                attributes.map_state == IsViewable)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void FocusFromObserver(Window xid) {
        XSetInputFocus(observer_, xid, RevertToPointerRoot, CurrentTime);
        XSync(observer_, False);
    }

    Window MakeObserverWindow() {
        Window other =
            XCreateSimpleWindow(observer_, DefaultRootWindow(observer_), 900, 0, 100, 100, 0, 0, 0);
        XMapWindow(observer_, other);
        XSync(observer_, False);
        EXPECT_TRUE(WaitViewable(other));
        return other;
    }

    std::string TextProperty(Window xid, const char* name, const char* type) {
        Atom actual_type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        XGetWindowProperty(observer_, xid, XInternAtom(observer_, name, False), 0, 1024, False,
                           XInternAtom(observer_, type, False), &actual_type, &format, &count,
                           &remaining, &data);
        std::string text = data ? std::string(reinterpret_cast<char*>(data), count) : "";
        if (data) XFree(data);
        return text;
    }

    int RunXdotool(const std::string& arguments) {
        return std::system(("xdotool " + arguments).c_str());
    }

    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<ScopedDisplayVariable> display_variable_;
    Display* observer_ = nullptr;
};

TEST_F(X11WindowTest, WindowIsNamedSizedAndPlacedAsAsked) {
    HWND window = MakeShownWindow();
    Window xid = XidOf(window);

    char* name = nullptr;
    ASSERT_TRUE(XFetchName(observer_, xid, &name));
    EXPECT_STREQ(name, "test");
    XFree(name);
    EXPECT_EQ(TextProperty(xid, "_NET_WM_NAME", "UTF8_STRING"), "test");

    XClassHint hint = {};
    ASSERT_TRUE(XGetClassHint(observer_, xid, &hint));
    EXPECT_STREQ(hint.res_name, "test");
    EXPECT_STREQ(hint.res_class, "test");
    XFree(hint.res_name);
    XFree(hint.res_class);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(observer_, xid, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(observer_, xid, DefaultRootWindow(observer_), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(observer_, xid, &hints, &supplied));
    EXPECT_TRUE(hints.flags & USPosition);
    EXPECT_TRUE(hints.flags & PPosition);

    Atom* protocols = nullptr;
    int protocol_count = 0;
    ASSERT_TRUE(XGetWMProtocols(observer_, xid, &protocols, &protocol_count));
    ASSERT_EQ(protocol_count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(observer_, "WM_DELETE_WINDOW", False));
    XFree(protocols);
}

TEST_F(X11WindowTest, PopupWindowAsksForNoDecorations) {
    Window xid = XidOf(MakeShownWindow(WS_POPUP));
    Atom motif = XInternAtom(observer_, "_MOTIF_WM_HINTS", False);
    Atom actual_type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(observer_, xid, motif, 0, 5, False, motif, &actual_type, &format,
                                 &count, &remaining, &data),
              Success);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(count, 5u);
    const long* hints = reinterpret_cast<const long*>(data);
    EXPECT_EQ(hints[0] & 2, 2);  // decorations field in use
    EXPECT_EQ(hints[2], 0);      // and none of them
    XFree(data);
}

TEST_F(X11WindowTest, OverlappedWindowKeepsDecorations) {
    Window xid = XidOf(MakeShownWindow(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(TextProperty(xid, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS"), "");
}

TEST_F(X11WindowTest, GlxContextDrawsIntoTheWindow) {
    HWND window = MakeShownWindow();
    std::string problem;
    std::unique_ptr<stand_in::d3d9::GlContext> context =
        stand_in::d3d9::CreateGlxContext(window, &problem);
    ASSERT_NE(context, nullptr) << problem;
    ASSERT_TRUE(context->MakeCurrent());
    EXPECT_TRUE(context->Alive());
    int width = 0, height = 0;
    context->DrawableSize(&width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(std::atof(version), 3.3) << version;

    context->SetSwapInterval(0);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_EQ(pixel[3], 255);
    context->SwapBuffers();
}

TEST_F(X11WindowTest, EscapeKeyArrivesAsKeyDownThenKeyUp) {
    HWND window = MakeShownWindow();
    ASSERT_EQ(RunXdotool("key --window " + std::to_string(XidOf(window)) + " Escape"), 0);
    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_KEYUP, VK_ESCAPE) > 0; }));
    std::vector<Received> keys = KeyMessagesReceived();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(keys[0].wParam, WPARAM(VK_ESCAPE));
    EXPECT_EQ(keys[0].lParam & 0xFFFF, 1);
    EXPECT_EQ(keys[0].lParam & (LPARAM(1) << 30), 0);
    EXPECT_EQ(keys[1].message, UINT(WM_KEYUP));
}

struct KeyCase {
    const char* keysym;
    WPARAM virtual_key;
};

class X11KeyTest : public X11WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(X11KeyTest, KeysymBecomesVirtualKey) {
    HWND window = MakeShownWindow();
    ASSERT_EQ(RunXdotool("key --window " + std::to_string(XidOf(window)) + " " + GetParam().keysym),
              0);
    // xdotool holds Shift around upper-case letters; that key is not under test.
    auto keys_but_shift = [] {
        std::vector<Received> keys = KeyMessagesReceived();
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [](const Received& key) { return key.wParam == VK_SHIFT; }),
                   keys.end());
        return keys;
    };
    ASSERT_TRUE(PumpUntil([&] { return !keys_but_shift().empty(); }));
    EXPECT_EQ(keys_but_shift()[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(keys_but_shift()[0].wParam, GetParam().virtual_key);
}

const KeyCase kKeyCases[] = {
    {"F1", VK_F1}, {"F5", VK_F5},     {"F12", VK_F12},   {"a", 'A'},          {"Z", 'Z'},
    {"7", '7'},    {"Left", VK_LEFT}, {"Down", VK_DOWN}, {"space", VK_SPACE}, {"Return", VK_RETURN},
};

INSTANTIATE_TEST_SUITE_P(Cases, X11KeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.keysym); });

TEST_F(X11WindowTest, AutoRepeatPairsBecomeRepeatedKeyDowns) {
    HWND window = MakeShownWindow();
    Window xid = XidOf(window);
    KeyCode escape = XKeysymToKeycode(observer_, XStringToKeysym("Escape"));
    auto send = [&](int type, Time time) {
        XEvent event = {};
        event.xkey.type = type;
        event.xkey.display = observer_;
        event.xkey.window = xid;
        event.xkey.root = DefaultRootWindow(observer_);
        event.xkey.keycode = escape;
        event.xkey.time = time;
        event.xkey.same_screen = True;
        XSendEvent(observer_, xid, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    };
    // What the server reports for a held key without detectable auto-repeat.
    send(KeyPress, 100);
    send(KeyRelease, 200);
    send(KeyPress, 200);
    send(KeyRelease, 300);
    XSync(observer_, False);

    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_KEYUP, VK_ESCAPE) > 0; }));
    std::vector<Received> keys = KeyMessagesReceived();
    ASSERT_EQ(keys.size(), 3u);
    const LPARAM previously_down = LPARAM(1) << 30;
    EXPECT_EQ(keys[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(keys[0].lParam & previously_down, 0);
    EXPECT_EQ(keys[1].message, UINT(WM_KEYDOWN));
    EXPECT_NE(keys[1].lParam & previously_down, 0);
    EXPECT_EQ(keys[2].message, UINT(WM_KEYUP));
}

TEST_F(X11WindowTest, RawKeyWhileAnotherWindowHasFocusReadsOnce) {
    MakeShownWindow();
    FocusFromObserver(MakeObserverWindow());
    EXPECT_EQ(GetAsyncKeyState(VK_F5), 0);

    ASSERT_EQ(RunXdotool("key F5"), 0);
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    SHORT state = 0;
    while (state == 0 && std::chrono::steady_clock::now() < deadline) {
        state = GetAsyncKeyState(VK_F5);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(state, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_F5), 0);
    // It went to the focused window, not to ours.
    PumpUntil([] { return true; });
    EXPECT_EQ(CountReceived(WM_KEYDOWN, VK_F5), 0u);
}

TEST_F(X11WindowTest, AsyncKeyQueriesKeepWindowMessages) {
    HWND window = MakeShownWindow();
    ASSERT_EQ(RunXdotool("key --window " + std::to_string(XidOf(window)) + " Escape"), 0);
    XSync(observer_, False);
    for (int i = 0; i < 20; ++i) GetAsyncKeyState(VK_ESCAPE);
    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_KEYUP, VK_ESCAPE) > 0; }));
    EXPECT_EQ(CountReceived(WM_KEYDOWN, VK_ESCAPE), 1u);
}

TEST_F(X11WindowTest, DeleteWindowRequestArrivesAsClose) {
    HWND window = MakeShownWindow();
    Window xid = XidOf(window);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = XInternAtom(observer_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(observer_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(observer_, xid, False, NoEventMask, &event);
    XSync(observer_, False);

    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_DESTROY, 0) > 0; }));
    std::vector<UINT> messages = MessagesReceived();
    messages.erase(std::remove(messages.begin(), messages.end(), UINT(WM_IME_SETCONTEXT)),
                   messages.end());
    EXPECT_EQ(messages, (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(stand_in::win32::IsWindowAlive(window));
}

TEST_F(X11WindowTest, FocusChangesSetTheImeContext) {
    HWND window = MakeShownWindow();
    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_IME_SETCONTEXT, TRUE) > 0; }));
    EXPECT_EQ(received.back().lParam, LPARAM(ISC_SHOWUIALL));
    EXPECT_EQ(stand_in::testing::ImeShowUiBits(window), ISC_SHOWUIALL);

    // Keys still reach the window once it has an input context.
    ASSERT_EQ(RunXdotool("key --window " + std::to_string(XidOf(window)) + " Escape"), 0);
    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_KEYDOWN, VK_ESCAPE) > 0; }));

    FocusFromObserver(MakeObserverWindow());
    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_IME_SETCONTEXT, FALSE) > 0; }));
    EXPECT_EQ(received.back().lParam, LPARAM(ISC_SHOWUIALL));
}

TEST_F(X11WindowTest, WindowDestroyedByAnotherClientSendsDestroy) {
    HWND window = MakeShownWindow();
    XDestroyWindow(observer_, XidOf(window));
    XSync(observer_, False);
    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_DESTROY, 0) > 0; }));
    EXPECT_FALSE(stand_in::win32::IsWindowAlive(window));
    EXPECT_FALSE(stand_in::win32::DisplayConnectionLost());
}

TEST_F(X11WindowTest, LostServerClosesTheWindow) {
    HWND window = MakeShownWindow();
    std::string problem;
    std::unique_ptr<stand_in::d3d9::GlContext> context =
        stand_in::d3d9::CreateGlxContext(window, &problem);
    ASSERT_NE(context, nullptr) << problem;
    CloseObserver();
    server_->Stop();

    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_DESTROY, 0) > 0; }));
    EXPECT_TRUE(stand_in::win32::DisplayConnectionLost());
    EXPECT_FALSE(stand_in::win32::IsWindowAlive(window));
    EXPECT_FALSE(context->Alive());
    context->SwapBuffers();  // must not touch the dead connection
    context.reset();
    EXPECT_EQ(CreateWindowExA(0, "test", "test", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
}

TEST_F(X11WindowTest, IgnoredScreenSaverNoticeKeepsTheScreenOn) {
    // The saver would start after 5 s idle; the window is asked 2 s before.
    XSetScreenSaver(observer_, 5, 0, DontPreferBlanking, AllowExposures);
    XSync(observer_, False);
    MakeShownWindow();
    ASSERT_TRUE(PumpUntil([] { return CountReceived(WM_SYSCOMMAND, SC_SCREENSAVE) >= 2; }));
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    ASSERT_TRUE(XScreenSaverQueryInfo(observer_, DefaultRootWindow(observer_), info));
    EXPECT_NE(info->state, ScreenSaverOn);
    XFree(info);
}

TEST_F(X11WindowTest, AcceptedScreenSaverNoticeLetsTheSaverStart) {
    allow_blanking = true;
    XSetScreenSaver(observer_, 3, 0, DontPreferBlanking, AllowExposures);
    XSync(observer_, False);
    MakeShownWindow();
    ASSERT_TRUE(PumpUntil([this] {
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        bool on = XScreenSaverQueryInfo(observer_, DefaultRootWindow(observer_), info) &&
                  info->state == ScreenSaverOn;
        XFree(info);
        return on;
    }));
    EXPECT_EQ(CountReceived(WM_SYSCOMMAND, SC_SCREENSAVE), 1u);
}

TEST(X11WindowWithoutServerTest, NoDisplayMeansNoWindow) {
    ScopedDisplayVariable no_display(nullptr);
    stand_in::testing::UseHeadlessWindows(false);
    stand_in::testing::ResetWindowManager();
    WNDCLASSEXA description = {};
    description.cbSize = sizeof description;
    description.lpfnWndProc = RecordingProc;
    description.lpszClassName = "test";
    ASSERT_NE(RegisterClassExA(&description), 0);
    EXPECT_EQ(CreateWindowExA(0, "test", "test", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_FALSE(stand_in::win32::DisplayConnectionLost());
    stand_in::testing::ResetWindowManager();
}

}  // namespace
