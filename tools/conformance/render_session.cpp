#include "render_session.h"

#include <cmath>
#include <cstdio>

#include "stand_in_testing.h"
#include "stderr_capture.h"
#include "text_util.h"

namespace conformance {

namespace {

constexpr const char* kWindowClass = "fxconform";

struct QuadVertex {
    float x, y, z, rhw;
    float u, v;
};

// The suite's quad: pixel edges shifted by half a pixel, so that pixel centres
// sit at integer positions. Its vertices carry a position only, so every
// texture coordinate a shader reads is one no vertex wrote: zero here, as on
// the drivers the expected values come from.
constexpr QuadVertex kQuad[4] = {
    {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {kTargetWidth - 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {-0.5f, kTargetHeight - 0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {kTargetWidth - 0.5f, kTargetHeight - 0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
};

std::string Failed(const char* call, HRESULT result)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08x)", call, static_cast<unsigned>(result));
    return text;
}

DWORD FilterValue(Filter filter)
{
    return filter == Filter::kLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
}

DWORD AddressValue(Address address)
{
    switch (address) {
    case Address::kWrap:
        return D3DTADDRESS_WRAP;
    case Address::kMirror:
        return D3DTADDRESS_MIRROR;
    case Address::kClamp:
        return D3DTADDRESS_CLAMP;
    case Address::kBorder:
        return D3DTADDRESS_BORDER;
    }
    return D3DTADDRESS_WRAP;
}

// The 8-bit channel that holds `value` exactly, or -1.
int ExactChannel(float value)
{
    const float scaled = std::round(value * 255.0f);
    if (!(scaled >= 0.0f && scaled <= 255.0f) || scaled / 255.0f != value)
        return -1;
    return static_cast<int>(scaled);
}

}  // namespace

std::unique_ptr<RenderSession> RenderSession::Open(std::string* problem)
{
    stand_in::testing::UseHeadlessWindows(true);
    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = kWindowClass;
    // A second registration fails harmlessly: the class is already there.
    RegisterClassExA(&window_class);

    std::unique_ptr<RenderSession> session(new RenderSession);
    session->window_ = CreateWindowExA(0, kWindowClass, kWindowClass, WS_OVERLAPPEDWINDOW, 0, 0,
                                       kTargetWidth, kTargetHeight, nullptr, nullptr,
                                       window_class.hInstance, nullptr);
    if (!session->window_) {
        *problem = "CreateWindowExA failed";
        return nullptr;
    }
    *session->direct3d_.Receive() = Direct3DCreate9(D3D_SDK_VERSION);
    if (!session->direct3d_) {
        *problem = "Direct3DCreate9 failed";
        return nullptr;
    }
    D3DPRESENT_PARAMETERS present = {};
    present.BackBufferWidth = kTargetWidth;
    present.BackBufferHeight = kTargetHeight;
    present.BackBufferFormat = D3DFMT_X8R8G8B8;
    present.BackBufferCount = 1;
    present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present.hDeviceWindow = session->window_;
    present.Windowed = TRUE;
    HRESULT result = session->direct3d_->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, session->window_, D3DCREATE_HARDWARE_VERTEXPROCESSING,
        &present, session->device_.Receive());
    if (result != S_OK || !session->device_) {
        *problem = Failed("CreateDevice", result);
        return nullptr;
    }
    result = session->device_->CreateTexture(kTargetWidth, kTargetHeight, 1, D3DUSAGE_RENDERTARGET,
                                             D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                             session->target_texture_.Receive(), nullptr);
    if (result != S_OK || !session->target_texture_) {
        *problem = Failed("CreateTexture (render target)", result);
        return nullptr;
    }
    result = session->target_texture_->GetSurfaceLevel(0, session->target_.Receive());
    if (result != S_OK || !session->target_) {
        *problem = Failed("GetSurfaceLevel", result);
        return nullptr;
    }
    // The target starts out black, whatever the driver left in it.
    *problem = session->Clear({0, 0, 0, 0});
    if (!problem->empty())
        return nullptr;
    return session;
}

RenderSession::~RenderSession()
{
    // The device before the window it draws on.
    target_.Reset();
    target_texture_.Reset();
    device_.Reset();
    direct3d_.Reset();
    if (window_)
        DestroyWindow(window_);
}

std::string RenderSession::CreateShader(const std::vector<DWORD>& code,
                                        ComRef<IDirect3DPixelShader9>* shader)
{
    StderrCapture device_messages;
    const HRESULT result = device_->CreatePixelShader(code.data(), shader->Receive());
    const std::string explanation = FirstErrorLine(device_messages.Finish());
    if (result == S_OK && *shader)
        return {};
    return Failed("CreatePixelShader", result) + (explanation.empty() ? "" : ": " + explanation);
}

std::string RenderSession::CreateTexture(const TextureData& data,
                                         ComRef<IDirect3DTexture9>* texture)
{
    const HRESULT result =
        device_->CreateTexture(data.width, data.height, 1, 0, D3DFMT_A32B32G32R32F,
                               D3DPOOL_MANAGED, texture->Receive(), nullptr);
    if (result != S_OK || !*texture)
        return Failed("CreateTexture", result);
    if (!stand_in::testing::UploadTexture(texture->get(), data.texels.data(), data.width,
                                          data.height))
        return "UploadTexture failed";
    return {};
}

std::string RenderSession::BindTexture(int slot, IDirect3DTexture9* texture)
{
    const HRESULT result = device_->SetTexture(static_cast<DWORD>(slot), texture);
    return result == S_OK ? std::string() : Failed("SetTexture", result);
}

std::string RenderSession::ApplySampler(int slot, const SamplerSettings& sampler)
{
    const std::pair<D3DSAMPLERSTATETYPE, DWORD> states[] = {
        {D3DSAMP_MINFILTER, FilterValue(sampler.min)},
        {D3DSAMP_MAGFILTER, FilterValue(sampler.mag)},
        {D3DSAMP_MIPFILTER, FilterValue(sampler.mip)},
        {D3DSAMP_ADDRESSU, AddressValue(sampler.u)},
        {D3DSAMP_ADDRESSV, AddressValue(sampler.v)},
        {D3DSAMP_ADDRESSW, AddressValue(sampler.w)},
    };
    for (const auto& [type, value] : states) {
        const HRESULT result = device_->SetSamplerState(static_cast<DWORD>(slot), type, value);
        if (result != S_OK)
            return Failed("SetSamplerState", result);
    }
    return {};
}

std::string RenderSession::Clear(const std::array<float, 4>& rgba)
{
    int channels[4];
    for (int i = 0; i < 4; ++i) {
        channels[i] = ExactChannel(rgba[i]);
        // Clear takes a D3DCOLOR: 8 bits a channel, 0 to 1.
        if (channels[i] < 0)
            return "clear value " + std::to_string(rgba[i]) + " has no D3DCOLOR form";
    }
    const D3DCOLOR color = static_cast<D3DCOLOR>(channels[3]) << 24 |
                           static_cast<D3DCOLOR>(channels[0]) << 16 |
                           static_cast<D3DCOLOR>(channels[1]) << 8 | channels[2];
    HRESULT result = device_->SetRenderTarget(0, target_.get());
    if (result != S_OK)
        return Failed("SetRenderTarget", result);
    result = device_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
    return result == S_OK ? std::string() : Failed("Clear", result);
}

std::string RenderSession::DrawQuad(IDirect3DPixelShader9* shader, const FloatRegisters& registers)
{
    HRESULT result = device_->BeginScene();
    if (result != S_OK)
        return Failed("BeginScene", result);
    const auto draw = [&]() -> std::string {
        HRESULT step = device_->SetRenderTarget(0, target_.get());
        if (step != S_OK)
            return Failed("SetRenderTarget", step);
        if ((step = device_->SetPixelShader(shader)) != S_OK)
            return Failed("SetPixelShader", step);
        if ((step = device_->SetPixelShaderConstantF(0, registers.data(), kFloatRegisterCount)) !=
            S_OK)
            return Failed("SetPixelShaderConstantF", step);
        if ((step = device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1)) != S_OK)
            return Failed("SetFVF", step);
        if ((step = device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(QuadVertex))) !=
            S_OK)
            return Failed("DrawPrimitiveUP", step);
        return {};
    };
    const std::string problem = draw();
    result = device_->EndScene();
    if (problem.empty() && result != S_OK)
        return Failed("EndScene", result);
    return problem;
}

std::string RenderSession::ReadTarget(std::vector<float>* rgba, int* width, int* height)
{
    if (!stand_in::testing::ReadSurface(target_.get(), rgba, width, height))
        return "ReadSurface failed";
    return {};
}

}  // namespace conformance
