#include "headless_target.h"

#include <cstdio>

#include "stand_in_headless.h"

namespace conformance {

std::string Failed(const char* call, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08x)", call, static_cast<unsigned>(result));
    return text;
}

std::unique_ptr<HeadlessTarget> HeadlessTarget::Open(const char* window_class_name, int width,
                                                     int height, std::string* problem) {
    stand_in::UseHeadlessWindows(true);
    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = window_class_name;
    // A second registration fails harmlessly: the class is already there.
    RegisterClassExA(&window_class);

    std::unique_ptr<HeadlessTarget> headless(new HeadlessTarget);
    headless->window_ =
        CreateWindowExA(0, window_class_name, window_class_name, WS_OVERLAPPEDWINDOW, 0, 0, width,
                        height, nullptr, nullptr, window_class.hInstance, nullptr);
    if (!headless->window_) {
        *problem = "CreateWindowExA failed";
        return nullptr;
    }
    *headless->direct3d_.Receive() = Direct3DCreate9(D3D_SDK_VERSION);
    if (!headless->direct3d_) {
        *problem = "Direct3DCreate9 failed";
        return nullptr;
    }
    D3DPRESENT_PARAMETERS present = {};
    present.BackBufferWidth = width;
    present.BackBufferHeight = height;
    present.BackBufferFormat = D3DFMT_X8R8G8B8;
    present.BackBufferCount = 1;
    present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present.hDeviceWindow = headless->window_;
    present.Windowed = TRUE;
    HRESULT result = headless->direct3d_->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, headless->window_, D3DCREATE_HARDWARE_VERTEXPROCESSING,
        &present, headless->device_.Receive());
    if (result != S_OK || !headless->device_) {
        *problem = Failed("CreateDevice", result);
        return nullptr;
    }
    result = headless->device_->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET,
                                              D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                              headless->target_texture_.Receive(), nullptr);
    if (result != S_OK || !headless->target_texture_) {
        *problem = Failed("CreateTexture (render target)", result);
        return nullptr;
    }
    result = headless->target_texture_->GetSurfaceLevel(0, headless->target_.Receive());
    if (result != S_OK || !headless->target_) {
        *problem = Failed("GetSurfaceLevel", result);
        return nullptr;
    }
    return headless;
}

HeadlessTarget::~HeadlessTarget() {
    // The device before the window it draws on.
    target_.Reset();
    target_texture_.Reset();
    device_.Reset();
    direct3d_.Reset();
    if (window_) DestroyWindow(window_);
}

std::string HeadlessTarget::DrawQuad(const Quad& quad, IDirect3DPixelShader9* shader,
                                     const float* registers, UINT register_count) {
    HRESULT result = device_->BeginScene();
    if (result != S_OK) return Failed("BeginScene", result);
    const auto draw = [&]() -> std::string {
        HRESULT step = device_->SetRenderTarget(0, target_.get());
        if (step != S_OK) return Failed("SetRenderTarget", step);
        if ((step = device_->SetPixelShader(shader)) != S_OK) return Failed("SetPixelShader", step);
        if ((step = device_->SetPixelShaderConstantF(0, registers, register_count)) != S_OK)
            return Failed("SetPixelShaderConstantF", step);
        if ((step = device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1)) != S_OK)
            return Failed("SetFVF", step);
        if ((step = device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(),
                                             sizeof(QuadVertex))) != S_OK)
            return Failed("DrawPrimitiveUP", step);
        return {};
    };
    const std::string problem = draw();
    result = device_->EndScene();
    if (problem.empty() && result != S_OK) return Failed("EndScene", result);
    return problem;
}

}  // namespace conformance
