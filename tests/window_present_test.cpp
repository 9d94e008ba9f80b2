// The device on a real X window, read back from the X server after Present:
// a window of the back buffer's size is drawn into directly, any other size
// shows the back buffer stretched, and what shaders and the host see is the
// same either way.
#include <gtest/gtest.h>

// The layer's headers first: X11's headers would otherwise define names they use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../platform/win32/window_native.h"
#include "d3d9_api.h"
#include "device_setup.h"
#include "host_fixture.h"
#include "shader_compile.h"
#include "stand_in_testing.h"
#include "win32_api.h"
#include "xvfb_server.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Vertex {
    float x, y, z, rhw, u, v;
};

// Direct3D 9's full-target quad, wound clockwise on screen: front-facing.
std::vector<Vertex> FullTargetQuad(float z = 0.0f) {
    const float right = kWidth - 0.5f;
    const float bottom = kHeight - 0.5f;
    return {{-0.5f, -0.5f, z, 1, 0, 0},
            {right, -0.5f, z, 1, 1, 0},
            {-0.5f, bottom, z, 1, 0, 1},
            {right, bottom, z, 1, 1, 1}};
}

struct WindowSize {
    const char* name;
    int width, height;
};

void PrintTo(const WindowSize& size, std::ostream* out) { *out << size.name; }

class WindowPresentTest : public ::testing::TestWithParam<WindowSize> {
protected:
    static void SetUpTestSuite() { server_ = new fixture::XvfbServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(server_->running()) << "Xvfb did not start on any display :90..:150";
        display_variable_ =
            std::make_unique<fixture::ScopedDisplayVariable>(server_->display_name().c_str());
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(false);
        observer_ = XOpenDisplay(server_->display_name().c_str());
        ASSERT_NE(observer_, nullptr);
        window_ = fixture::CreateDeviceWindow("present_test", WS_EX_APPWINDOW, WS_POPUP,
                                              GetParam().width, GetParam().height);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOW);
        ASSERT_TRUE(stand_in::win32::GetX11Window(window_, nullptr, &xid_));
        direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
        device_ = fixture::CreateQuadDevice(direct3d_, window_);
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer_), S_OK);
    }

    void TearDown() override {
        if (device_) {
            device_->SetPixelShader(nullptr);
            device_->SetTexture(0, nullptr);
        }
        for (IUnknown* object : held_) object->Release();
        if (back_buffer_) back_buffer_->Release();
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (direct3d_) direct3d_->Release();
        stand_in::testing::ResetWindowManager();
        stand_in::testing::UseHeadlessWindows(true);
        if (observer_) XCloseDisplay(observer_);
        display_variable_.reset();
    }

    IDirect3DPixelShader9* Shader(const std::string& hlsl) {
        IDirect3DPixelShader9* shader = fixture::CreateShader(device_, hlsl);
        if (shader) held_.push_back(shader);
        return shader;
    }

    IDirect3DTexture9* FloatTarget() {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET,
                                         D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &texture, nullptr),
                  S_OK);
        if (texture) held_.push_back(texture);
        return texture;
    }

    void Draw(IDirect3DPixelShader9* shader, const std::vector<Vertex>& vertices) {
        ASSERT_EQ(device_->SetPixelShader(shader), S_OK);
        ASSERT_EQ(device_->BeginScene(), S_OK);
        ASSERT_EQ(
            device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(vertices.size() - 2),
                                     vertices.data(), sizeof(Vertex)),
            S_OK);
        ASSERT_EQ(device_->EndScene(), S_OK);
    }

    void ClearAll(DWORD flags, D3DCOLOR colour, float z = 1.0f) {
        ASSERT_EQ(device_->Clear(0, nullptr, flags, colour, z, 0), S_OK);
    }

    // The window's pixel over back-buffer pixel (x, y), as 0xRRGGBB.
    unsigned long Shown(int x, int y) {
        const int window_x = x * GetParam().width / kWidth;
        const int window_y = y * GetParam().height / kHeight;
        XImage* image = XGetImage(observer_, xid_, window_x, window_y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // Presents once, then until the window shows `expected` over (x, y):
    // swaps reach the server asynchronously. Later frames show the same
    // back buffer only on the stretched path, so this draws one frame.
    bool PresentUntilShown(int x, int y, unsigned long expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        if (FAILED(device_->Present(nullptr, nullptr, nullptr, nullptr))) return false;
        while (std::chrono::steady_clock::now() < deadline) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            if (Shown(x, y) == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The back buffer as the device holds it before Present, 0xRRGGBB.
    unsigned long Held(int x, int y) {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(stand_in::testing::ReadBackBuffer(device_, &rgba, nullptr, nullptr));
        const uint8_t* pixel = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
        return (static_cast<unsigned long>(pixel[0]) << 16) | (pixel[1] << 8) | pixel[2];
    }

    struct Point {
        int x, y;
        unsigned long colour;
    };

    // Each point as the device holds it, then, once presented, as the window
    // shows it; `points[0]` is waited for.
    void ExpectHeldThenShown(const std::vector<Point>& points) {
        for (const Point& point : points)
            EXPECT_EQ(Held(point.x, point.y), point.colour) << point.x << "," << point.y;
        ASSERT_TRUE(PresentUntilShown(points[0].x, points[0].y, points[0].colour))
            << std::hex << Shown(points[0].x, points[0].y);
        for (const Point& point : points)
            EXPECT_EQ(Shown(point.x, point.y), point.colour) << point.x << "," << point.y;
    }

    static fixture::XvfbServer* server_;
    std::unique_ptr<fixture::ScopedDisplayVariable> display_variable_;
    Display* observer_ = nullptr;
    HWND window_ = nullptr;
    unsigned long xid_ = 0;
    IDirect3D9* direct3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* back_buffer_ = nullptr;
    std::vector<IUnknown*> held_;
};

fixture::XvfbServer* WindowPresentTest::server_ = nullptr;

TEST_P(WindowPresentTest, ClearRectanglesKeepTheTopRowUp) {
    const D3DRECT top{0, 0, kWidth, kHeight / 2};
    const D3DRECT bottom{0, kHeight / 2, kWidth, kHeight};
    const D3DRECT corner{0, 0, 200, 100};
    ASSERT_EQ(device_->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), S_OK);
    ASSERT_EQ(device_->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), S_OK);
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), S_OK);
    ExpectHeldThenShown({{790, 590, 0x0000FF},
                         {100, 50, 0x00FF00},
                         {600, 50, 0xFF0000},
                         {400, 250, 0xFF0000},
                         {100, 450, 0x0000FF}});
}

TEST_P(WindowPresentTest, PixelPositionAndFaceAreDirect3DsAndBackFacesAreCulled) {
    IDirect3DPixelShader9* quadrants = Shader(
        "float4 ps_main(float2 p : VPOS, float face : VFACE) : COLOR\n"
        "{ return float4(p.x < 400, p.y < 150, face > 0, 1); }");
    IDirect3DPixelShader9* red =
        Shader("float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(1, 0, 0, 1); }");
    ASSERT_EQ(device_->SetRenderTarget(0, back_buffer_), S_OK);
    ClearAll(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0);
    Draw(quadrants, FullTargetQuad());
    // Anticlockwise on screen: culled by the default CULLMODE.
    std::vector<Vertex> back_facing = FullTargetQuad();
    std::swap(back_facing[1], back_facing[2]);
    Draw(red, back_facing);
    ExpectHeldThenShown(
        {{600, 450, 0x0000FF}, {100, 50, 0xFFFFFF}, {600, 50, 0x00FFFF}, {100, 450, 0xFF00FF}});
}

// Stretching blends neighbouring pixels; at the back buffer's size each shows as drawn.
class WindowAtBackBufferSizeTest : public WindowPresentTest {};

TEST_P(WindowAtBackBufferSizeTest, PixelPositionsArePixelExact) {
    IDirect3DPixelShader9* position = Shader(
        "float4 ps_main(float2 p : VPOS) : COLOR\n"
        "{ return float4(fmod(p, 256) / 255, p.y >= 256, 1); }");
    ClearAll(D3DCLEAR_TARGET, 0);
    Draw(position, FullTargetQuad());
    std::vector<Point> points;
    for (const auto& [x, y] :
         {std::pair{799, 599}, {0, 0}, {799, 0}, {0, 599}, {300, 257}, {513, 44}})
        points.push_back({x, y,
                          (static_cast<unsigned long>(x % 256) << 16) | ((y % 256) << 8) |
                              (y >= 256 ? 0xFF : 0)});
    ExpectHeldThenShown(points);
}

// The host's two passes, the final one through the fixed-function stage:
// the scene's texture coordinates reach the window unflipped.
TEST_P(WindowPresentTest, SceneTextureReachesTheWindowThroughFixedFunction) {
    IDirect3DTexture9* scene = FloatTarget();
    IDirect3DSurface9* scene_surface = nullptr;
    ASSERT_EQ(scene->GetSurfaceLevel(0, &scene_surface), S_OK);
    held_.push_back(scene_surface);
    IDirect3DPixelShader9* split =
        Shader("float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv < 0.25, 0, 1); }");
    ASSERT_EQ(device_->SetRenderTarget(0, scene_surface), S_OK);
    ClearAll(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0);
    Draw(split, FullTargetQuad());
    IDirect3DSurface9* again = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &again), S_OK);
    EXPECT_EQ(again, back_buffer_);
    ASSERT_EQ(device_->SetRenderTarget(0, again), S_OK);
    EXPECT_EQ(again->Release(), 3u) << "the test, the device as render target, the texture";
    ASSERT_EQ(device_->SetTexture(0, scene), S_OK);
    ClearAll(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0);
    Draw(nullptr, FullTargetQuad());
    ExpectHeldThenShown(
        {{100, 50, 0xFFFF00}, {600, 50, 0x00FF00}, {100, 450, 0xFF0000}, {600, 450, 0x000000}});
}

// The depth buffer is one for every render target, the back buffer included.
TEST_P(WindowPresentTest, DepthWrittenInATextureHidesBackBufferPixels) {
    IDirect3DSurface9* scene_surface = nullptr;
    ASSERT_EQ(FloatTarget()->GetSurfaceLevel(0, &scene_surface), S_OK);
    held_.push_back(scene_surface);
    IDirect3DPixelShader9* green =
        Shader("float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(0, 1, 0, 1); }");
    ASSERT_EQ(device_->SetRenderTarget(0, scene_surface), S_OK);
    ClearAll(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0);
    Draw(green, FullTargetQuad(0.2f));
    ASSERT_EQ(device_->SetRenderTarget(0, back_buffer_), S_OK);
    ClearAll(D3DCLEAR_TARGET, 0xFF0000FF);
    const D3DRECT corner{0, 0, 200, 100};
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), S_OK);
    // Behind the depth the scene pass left: hidden.
    Draw(green, FullTargetQuad(0.6f));
    // In front of it, in the bottom half only.
    std::vector<Vertex> bottom = FullTargetQuad(0.1f);
    bottom[0].y = bottom[1].y = kHeight / 2 - 0.5f;
    Draw(green, bottom);
    ExpectHeldThenShown(
        {{600, 450, 0x00FF00}, {100, 50, 0xFFFFFF}, {600, 150, 0x0000FF}, {100, 450, 0x00FF00}});
}

// The depth buffer the device starts with is tested against from the first
// frame on, even when nothing clears all of it first.
TEST_P(WindowPresentTest, FirstFrameTestsDepthClearedInRectangles) {
    IDirect3DPixelShader9* green =
        Shader("float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(0, 1, 0, 1); }");
    ClearAll(D3DCLEAR_TARGET, 0xFF0000FF);
    const D3DRECT whole{0, 0, kWidth, kHeight};
    const D3DRECT corner{0, 0, 200, 100};
    ASSERT_EQ(device_->Clear(1, &whole, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), S_OK);
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_ZBUFFER, 0, 0.0f, 0), S_OK);
    Draw(green, FullTargetQuad(0.5f));
    ExpectHeldThenShown({{600, 450, 0x00FF00}, {100, 50, 0x0000FF}, {300, 50, 0x00FF00}});
}

// The device presents through a window of its own over the client area,
// which follows the window's size; the picture follows onto either path.
TEST_P(WindowAtBackBufferSizeTest, PresentWindowFollowsTheClientArea) {
    auto children = [&] {
        Window root = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned count = 0;
        std::vector<Window> found;
        if (XQueryTree(observer_, xid_, &root, &parent, &list, &count)) {
            found.assign(list, list + count);
            XFree(list);
        }
        return found;
    };
    auto child_size = [&](Window child) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(observer_, child, &attributes);
        return std::make_pair(attributes.width, attributes.height);
    };
    const std::vector<Window> present = children();
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(child_size(present[0]), std::make_pair(kWidth, kHeight));

    XResizeWindow(observer_, xid_, kWidth / 2, kHeight / 2);
    XSync(observer_, False);
    const D3DRECT bottom{0, kHeight / 2, kWidth, kHeight};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (child_size(present[0]) != std::make_pair(kWidth / 2, kHeight / 2) &&
           std::chrono::steady_clock::now() < deadline) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        ClearAll(D3DCLEAR_TARGET, 0xFFFF0000);
        ASSERT_EQ(device_->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), S_OK);
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(child_size(present[0]), std::make_pair(kWidth / 2, kHeight / 2));
    ClearAll(D3DCLEAR_TARGET, 0xFFFF0000);
    ASSERT_EQ(device_->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), S_OK);
    // Window coordinates now: the back buffer's bottom half is the window's.
    auto shown = [&](int x, int y) {
        XImage* image = XGetImage(observer_, xid_, x, y, 1, 1, AllPlanes, ZPixmap);
        const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : ~0ul;
        if (image) XDestroyImage(image);
        return pixel;
    };
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    bool shown_stretched = false;
    while (!shown_stretched && std::chrono::steady_clock::now() < deadline) {
        shown_stretched = shown(390, 290) == 0x0000FF && shown(10, 10) == 0xFF0000;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(shown_stretched) << std::hex << shown(390, 290) << " " << shown(10, 10);
}

// A save's program, warmed up on the side, is drawn once more in the device's
// own context where the frame's last pass draws, in the window: unseen there.
TEST_P(WindowAtBackBufferSizeTest, ProgramWarmedUpAfterASaveIsDrawnInTheWindowUnseen) {
    fixture::WorkingDirectory directory;
    directory.WriteShader(
        "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(0, 1, 0, 1); }");
    const fixture::CompiledShader green = fixture::CompileShaderFile("main.fx", "ps_main", 0);
    ASSERT_EQ(green.hr, S_OK) << green.messages;
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(green.code.data(), &shader), S_OK);
    held_.push_back(shader);
    ClearAll(D3DCLEAR_TARGET, 0);
    Draw(shader, FullTargetQuad());
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);

    // Samples, and reads its pixel position: the window has a program of its own.
    directory.WriteShader(
        "sampler2D scene : register(s0);\n"
        "float4 ps_main(float2 uv : TEXCOORD0, float2 p : VPOS) : COLOR\n"
        "{ return tex2D(scene, uv) + float4(p.x < 400, 0, 0, 1); }\n");
    ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
    ASSERT_TRUE(stand_in::testing::WaitForWarmPrograms(device_, 1));
    ASSERT_EQ(stand_in::testing::WarmProgramsReady(device_), 1);
    ASSERT_EQ(stand_in::testing::WarmProgramsDrawnAhead(device_), 0);
    ClearAll(D3DCLEAR_TARGET, 0);
    Draw(shader, FullTargetQuad());
    ExpectHeldThenShown({{100, 300, 0x00FF00}, {600, 300, 0x00FF00}});
    EXPECT_EQ(stand_in::testing::WarmProgramsDrawnAhead(device_), 1);
}

const WindowSize kBackBufferSize{"BackBufferSize", kWidth, kHeight};
const WindowSize kHalfSize{"HalfSizeStretched", kWidth / 2, kHeight / 2};

std::string SizeName(const ::testing::TestParamInfo<WindowSize>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Windows, WindowPresentTest, ::testing::Values(kBackBufferSize, kHalfSize),
                         SizeName);
INSTANTIATE_TEST_SUITE_P(Windows, WindowAtBackBufferSizeTest, ::testing::Values(kBackBufferSize),
                         SizeName);

}  // namespace
