#include "headless_draw.h"

#include <cstdio>

#include "stand_in_testing.h"
#include "stderr_capture.h"
#include "text_util.h"

namespace realworld {

namespace {

constexpr const char* kWindowClass = "fxrealworld";
// Small: the draw is there to link and run the shader, not to look at.
constexpr int kTargetWidth = 128;
constexpr int kTargetHeight = 96;

struct QuadVertex {
    float x, y, z, rhw;
    float u, v;
};

// TEXCOORD0 from (0, 0) at the top-left to (1, 1) at the bottom-right, as the
// players draw the video frame.
constexpr QuadVertex kQuad[4] = {
    {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {kTargetWidth - 0.5f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-0.5f, kTargetHeight - 0.5f, 0.0f, 1.0f, 0.0f, 1.0f},
    {kTargetWidth - 0.5f, kTargetHeight - 0.5f, 0.0f, 1.0f, 1.0f, 1.0f},
};

std::string Failed(const char* call, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08x)", call, static_cast<unsigned>(result));
    return text;
}

template <class Interface>
void Release(Interface** object) {
    if (*object) (*object)->Release();
    *object = nullptr;
}

}  // namespace

std::unique_ptr<HeadlessDraw> HeadlessDraw::Open(std::string* problem) {
    stand_in::testing::UseHeadlessWindows(true);
    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = kWindowClass;
    RegisterClassExA(&window_class);

    std::unique_ptr<HeadlessDraw> draw(new HeadlessDraw);
    draw->window_ =
        CreateWindowExA(0, kWindowClass, kWindowClass, WS_OVERLAPPEDWINDOW, 0, 0, kTargetWidth,
                        kTargetHeight, nullptr, nullptr, window_class.hInstance, nullptr);
    if (!draw->window_) {
        *problem = "CreateWindowExA failed";
        return nullptr;
    }
    draw->direct3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!draw->direct3d_) {
        *problem = "Direct3DCreate9 failed";
        return nullptr;
    }
    D3DPRESENT_PARAMETERS present = {};
    present.BackBufferWidth = kTargetWidth;
    present.BackBufferHeight = kTargetHeight;
    present.BackBufferFormat = D3DFMT_X8R8G8B8;
    present.BackBufferCount = 1;
    present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present.hDeviceWindow = draw->window_;
    present.Windowed = TRUE;
    HRESULT result = draw->direct3d_->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, draw->window_, D3DCREATE_HARDWARE_VERTEXPROCESSING,
        &present, &draw->device_);
    if (result != S_OK || !draw->device_) {
        *problem = Failed("CreateDevice", result);
        return nullptr;
    }
    result = draw->device_->CreateTexture(kTargetWidth, kTargetHeight, 1, D3DUSAGE_RENDERTARGET,
                                          D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                          &draw->target_texture_, nullptr);
    if (result != S_OK || !draw->target_texture_) {
        *problem = Failed("CreateTexture (render target)", result);
        return nullptr;
    }
    result = draw->target_texture_->GetSurfaceLevel(0, &draw->target_);
    if (result != S_OK || !draw->target_) {
        *problem = Failed("GetSurfaceLevel", result);
        return nullptr;
    }
    return draw;
}

HeadlessDraw::~HeadlessDraw() {
    // The device before the window it draws on.
    Release(&target_);
    Release(&target_texture_);
    Release(&device_);
    Release(&direct3d_);
    if (window_) DestroyWindow(window_);
}

std::string HeadlessDraw::Draw(const std::vector<uint32_t>& blob) {
    // The device explains a rejected program on standard error.
    conformance::StderrCapture device_messages;
    IDirect3DPixelShader9* shader = nullptr;
    HRESULT result = device_->CreatePixelShader(blob.data(), &shader);
    if (result != S_OK || !shader) {
        const std::string explanation = conformance::FirstErrorLine(device_messages.Finish());
        return Failed("CreatePixelShader", result) +
               (explanation.empty() ? "" : ": " + explanation);
    }
    // c0 = (width, height, frame counter, clock), c1 = (1 / width, 1 / height, 0, 0), as the
    // corpus's README says its programs set them.
    ++frame_;
    const float registers[8] = {
        kTargetWidth,        kTargetHeight,        float(frame_), frame_ / 60.0f,
        1.0f / kTargetWidth, 1.0f / kTargetHeight, 0.0f,          0.0f};
    const auto draw = [&]() -> std::string {
        HRESULT step = device_->SetRenderTarget(0, target_);
        if (step != S_OK) return Failed("SetRenderTarget", step);
        if ((step = device_->SetPixelShader(shader)) != S_OK) return Failed("SetPixelShader", step);
        if ((step = device_->SetPixelShaderConstantF(0, registers, 2)) != S_OK)
            return Failed("SetPixelShaderConstantF", step);
        if ((step = device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1)) != S_OK)
            return Failed("SetFVF", step);
        if ((step = device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(QuadVertex))) !=
            S_OK)
            return Failed("DrawPrimitiveUP", step);
        return {};
    };
    result = device_->BeginScene();
    std::string problem = result == S_OK ? draw() : Failed("BeginScene", result);
    if (result == S_OK) {
        const HRESULT ended = device_->EndScene();
        if (ended != S_OK && problem.empty()) problem = Failed("EndScene", ended);
    }
    device_->SetPixelShader(nullptr);
    shader->Release();
    const std::string explanation = conformance::FirstErrorLine(device_messages.Finish());
    if (!problem.empty() && !explanation.empty()) problem += ": " + explanation;
    return problem;
}

}  // namespace realworld
