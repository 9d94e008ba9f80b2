// The host binary on its own X server: the window, the picture read back from
// the screen, F5 from another window, and every way the run ends.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "host_fixture.h"
#include "xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

int Channel(double value) { return static_cast<int>(std::lround(255.0 * value)); }

// A client connection of the test's own, standing in for the user and the
// other programs on the desktop.
class Desktop {
public:
    explicit Desktop(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~Desktop() {
        if (display_) XCloseDisplay(display_);
    }
    Display* display() const { return display_; }

    // The top-level window titled "test", once it is mapped.
    Window WaitForHostWindow(double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (Window found = FindMappedWindow("test")) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    // A plain window of another program, given the keyboard focus.
    Window OpenFocusedEditor() {
        Window editor = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 820, 0, 200, 200,
                                            0, 0, 0xFFFFFF);
        XStoreName(display_, editor, "editor");
        XMapRaised(display_, editor);
        XSync(display_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XSetInputFocus(display_, editor, RevertToParent, CurrentTime);
        XSync(display_, False);
        return editor;
    }

    void Focus(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

    Window FocusedWindow() {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        return focused;
    }

    struct Rgb {
        int r, g, b;
    };
    Rgb Pixel(Window window, int x, int y) {
        XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                static_cast<int>(pixel & 0xFF)};
    }

    // Waits until the pixel's blue channel reads the value (within one step).
    bool WaitForBlue(Window window, int x, int y, int blue, double seconds) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (std::abs(Pixel(window, x, y).b - blue) <= 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void RequestClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XSync(display_, False);
    }

private:
    Window FindMappedWindow(const char* title) {
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                        &count))
            return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(display_, children[i], &name) && name) {
                if (std::string(name) == title &&
                    XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }

    Display* display_;
};

class HostEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running());
        desktop = std::make_unique<Desktop>(server.display_name());
        ASSERT_NE(desktop->display(), nullptr);
        directory.WriteShader(fixture::kGradientShader);
    }
    std::unique_ptr<fixture::ChildProcess> StartHost() {
        return std::make_unique<fixture::ChildProcess>(
            FXHOST_BINARY, std::vector<std::string>{}, directory.path(),
            std::vector<std::string>{"DISPLAY=" + server.display_name()});
    }
    // Keys typed through the XTEST extension, as a keyboard would.
    int Type(const std::string& key) {
        fixture::ChildProcess xdotool("/usr/bin/xdotool", {"key", key}, directory.path(),
                                      {"DISPLAY=" + server.display_name()});
        return xdotool.Wait(10);
    }

    fixture::XvfbServer server;
    std::unique_ptr<Desktop> desktop;
    fixture::WorkingDirectory directory;
};

TEST_F(HostEndToEndTest, WindowPictureReloadFromAnotherWindowAndEscape) {
    auto host = StartHost();
    ASSERT_TRUE(host->WaitForStdout("Load Shader.\n", 20)) << host->Stderr();
    const Window window = desktop->WaitForHostWindow(10);
    ASSERT_NE(window, 0u);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(desktop->display(), window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    int x = -1;
    int y = -1;
    Window child;
    XTranslateCoordinates(desktop->display(), window, DefaultRootWindow(desktop->display()), 0, 0,
                          &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(desktop->display(), window, &hint));
    EXPECT_STREQ(hint.res_name, "test");
    EXPECT_STREQ(hint.res_class, "test");
    XFree(hint.res_name);
    XFree(hint.res_class);

    // Without a window manager the client area is the whole 800 x 600.
    ASSERT_TRUE(desktop->WaitForBlue(window, 400, 300, 64, 10));
    const int points[][2] = {{0, 0}, {799, 0}, {0, 599}, {799, 599}, {250, 420}};
    for (const auto& p : points) {
        const Desktop::Rgb pixel = desktop->Pixel(window, p[0], p[1]);
        EXPECT_NEAR(pixel.r, Channel((p[0] + 0.5) / 800), 1) << p[0] << "," << p[1];
        EXPECT_NEAR(pixel.g, Channel((p[1] + 0.5) / 600), 1) << p[0] << "," << p[1];
        EXPECT_NEAR(pixel.b, 64, 1);
    }

    // The author edits in another program and presses F5 there.
    const Window editor = desktop->OpenFocusedEditor();
    ASSERT_EQ(desktop->FocusedWindow(), editor);
    directory.WriteShader(R"(
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.75, 1); }
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv); }
)");
    ASSERT_EQ(Type("F5"), 0);
    EXPECT_TRUE(host->WaitForStdout("Load Shader.\nLoad Shader.\n", 10)) << host->Stdout();
    EXPECT_TRUE(desktop->WaitForBlue(window, 400, 300, Channel(0.75), 10));

    desktop->Focus(window);
    ASSERT_EQ(Type("Escape"), 0);
    EXPECT_EQ(host->Wait(15), 0);
    EXPECT_EQ(host->Stdout(), "Load Shader.\nLoad Shader.\n");
}

TEST_F(HostEndToEndTest, WindowManagerCloseEndsTheRunWithZero) {
    auto host = StartHost();
    const Window window = desktop->WaitForHostWindow(20);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(host->WaitForStdout("Load Shader.\n", 20));
    desktop->RequestClose(window);
    EXPECT_EQ(host->Wait(15), 0);
}

TEST_F(HostEndToEndTest, BrokenSceneShaderReportsEveryFrameUntilFixed) {
    directory.WriteShader("float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return uv; ");
    auto host = StartHost();
    const Window window = desktop->WaitForHostWindow(20);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(host->WaitForStdout("Error : Pshader\nError : Pshader\n", 20)) << host->Stdout();
    EXPECT_EQ(host->Stdout().rfind("Error : main.fx(1,", 0), 0u) << host->Stdout();

    directory.WriteShader(fixture::kGradientShader);
    ASSERT_EQ(Type("F5"), 0);
    ASSERT_TRUE(host->WaitForStdout("Load Shader.\n", 10));
    EXPECT_TRUE(desktop->WaitForBlue(window, 10, 10, 64, 10));
    desktop->Focus(window);
    ASSERT_EQ(Type("Escape"), 0);
    EXPECT_EQ(host->Wait(15), 0);
}

TEST_F(HostEndToEndTest, RunawayShaderLeavesReloadAndEscapeWorking) {
    // t only grows, and stays at infinity once there: the loop never ends.
    directory.WriteShader(R"(
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    float t = uv.x;
    while (t >= 0) { t += uv.y + 1; }
    return float4(t, 0, 0, 1);
}
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv); }
)");
    auto host = StartHost();
    const Window window = desktop->WaitForHostWindow(30);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(host->WaitForStdout("Load Shader.\n", 30));

    directory.WriteShader(fixture::kGradientShader);
    ASSERT_EQ(Type("F5"), 0);
    ASSERT_TRUE(host->WaitForStdout("Load Shader.\nLoad Shader.\n", 60)) << host->Stdout();
    EXPECT_TRUE(desktop->WaitForBlue(window, 400, 300, 64, 30));
    desktop->Focus(window);
    ASSERT_EQ(Type("Escape"), 0);
    EXPECT_EQ(host->Wait(30), 0);
}

TEST_F(HostEndToEndTest, LosingTheDisplayEndsTheRunWithFailure) {
    auto host = StartHost();
    ASSERT_NE(desktop->WaitForHostWindow(20), 0u);
    ASSERT_TRUE(host->WaitForStdout("Load Shader.\n", 20));
    desktop.reset();
    server.Stop();
    const int exit_code = host->Wait(15);
    EXPECT_NE(exit_code, 0);
    EXPECT_NE(exit_code, -1) << "killed by a signal or still running";
    EXPECT_EQ(host->Stdout(), "Load Shader.\n");
}

}  // namespace
