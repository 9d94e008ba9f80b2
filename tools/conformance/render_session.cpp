#include "render_session.h"

#include <cmath>

#include "stand_in_testing.h"
#include "stderr_capture.h"
#include "text_util.h"

namespace conformance {

namespace {

constexpr const char* kWindowClass = "fxconform";

// The suite's quad: pixel edges shifted by half a pixel, so that pixel centres
// sit at integer positions. Its vertices carry a position only, so every
// texture coordinate a shader reads is one no vertex wrote: zero here, as on
// the drivers the expected values come from.
constexpr Quad kQuad = {{
    {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {kTargetWidth - 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {-0.5f, kTargetHeight - 0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {kTargetWidth - 0.5f, kTargetHeight - 0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
}};

DWORD FilterValue(Filter filter) {
    return filter == Filter::kLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT;
}

DWORD AddressValue(Address address) {
    switch (address) {
        case Address::kWrap: return D3DTADDRESS_WRAP;
        case Address::kMirror: return D3DTADDRESS_MIRROR;
        case Address::kClamp: return D3DTADDRESS_CLAMP;
        case Address::kBorder: return D3DTADDRESS_BORDER;
    }
    return D3DTADDRESS_WRAP;
}

// The 8-bit channel that holds `value` exactly, or -1.
int ExactChannel(float value) {
    const float scaled = std::round(value * 255.0f);
    if (!(scaled >= 0.0f && scaled <= 255.0f) || scaled / 255.0f != value) return -1;
    return static_cast<int>(scaled);
}

}  // namespace

std::unique_ptr<RenderSession> RenderSession::Open(std::string* problem) {
    std::unique_ptr<RenderSession> session(new RenderSession);
    session->headless_ = HeadlessTarget::Open(kWindowClass, kTargetWidth, kTargetHeight, problem);
    if (!session->headless_) return nullptr;
    // The target starts out black, whatever the driver left in it.
    *problem = session->Clear({0, 0, 0, 0});
    if (!problem->empty()) return nullptr;
    return session;
}

std::string RenderSession::CreateShader(const std::vector<DWORD>& code,
                                        ComRef<IDirect3DPixelShader9>* shader) {
    StderrCapture device_messages;
    const HRESULT result = headless_->device()->CreatePixelShader(code.data(), shader->Receive());
    const std::string explanation = FirstErrorLine(device_messages.Finish());
    if (result == S_OK && *shader) return {};
    return Failed("CreatePixelShader", result) + (explanation.empty() ? "" : ": " + explanation);
}

std::string RenderSession::CreateTexture(const TextureData& data,
                                         ComRef<IDirect3DTexture9>* texture) {
    const HRESULT result =
        headless_->device()->CreateTexture(data.width, data.height, 1, 0, D3DFMT_A32B32G32R32F,
                                           D3DPOOL_MANAGED, texture->Receive(), nullptr);
    if (result != S_OK || !*texture) return Failed("CreateTexture", result);
    if (!stand_in::testing::UploadTexture(texture->get(), data.texels.data(), data.width,
                                          data.height))
        return "UploadTexture failed";
    return {};
}

std::string RenderSession::BindTexture(int slot, IDirect3DTexture9* texture) {
    const HRESULT result = headless_->device()->SetTexture(static_cast<DWORD>(slot), texture);
    return result == S_OK ? std::string() : Failed("SetTexture", result);
}

std::string RenderSession::ApplySampler(int slot, const SamplerSettings& sampler) {
    const std::pair<D3DSAMPLERSTATETYPE, DWORD> states[] = {
        {D3DSAMP_MINFILTER, FilterValue(sampler.min)},
        {D3DSAMP_MAGFILTER, FilterValue(sampler.mag)},
        {D3DSAMP_MIPFILTER, FilterValue(sampler.mip)},
        {D3DSAMP_ADDRESSU, AddressValue(sampler.u)},
        {D3DSAMP_ADDRESSV, AddressValue(sampler.v)},
        {D3DSAMP_ADDRESSW, AddressValue(sampler.w)},
    };
    for (const auto& [type, value] : states) {
        const HRESULT result =
            headless_->device()->SetSamplerState(static_cast<DWORD>(slot), type, value);
        if (result != S_OK) return Failed("SetSamplerState", result);
    }
    return {};
}

std::string RenderSession::Clear(const std::array<float, 4>& rgba) {
    int channels[4];
    for (int i = 0; i < 4; ++i) {
        channels[i] = ExactChannel(rgba[i]);
        // Clear takes a D3DCOLOR: 8 bits a channel, 0 to 1.
        if (channels[i] < 0)
            return "clear value " + std::to_string(rgba[i]) + " has no D3DCOLOR form";
    }
    const D3DCOLOR colour = static_cast<D3DCOLOR>(channels[3]) << 24 |
                            static_cast<D3DCOLOR>(channels[0]) << 16 |
                            static_cast<D3DCOLOR>(channels[1]) << 8 | channels[2];
    HRESULT result = headless_->device()->SetRenderTarget(0, headless_->target());
    if (result != S_OK) return Failed("SetRenderTarget", result);
    result = headless_->device()->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    return result == S_OK ? std::string() : Failed("Clear", result);
}

std::string RenderSession::DrawQuad(IDirect3DPixelShader9* shader,
                                    const FloatRegisters& registers) {
    return headless_->DrawQuad(kQuad, shader, registers.data(), kFloatRegisterCount);
}

std::string RenderSession::ReadTarget(std::vector<float>* rgba, int* width, int* height) {
    if (!stand_in::testing::ReadSurface(headless_->target(), rgba, width, height))
        return "ReadSurface failed";
    return {};
}

}  // namespace conformance
