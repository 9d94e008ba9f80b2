// A headless device with the 640 x 480 float render target the cases draw
// into, and the calls the runner makes on it. One per test file, so that no
// device state leaks from one file into the next.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "com_ref.h"
#include "d3d9_api.h"
#include "headless_target.h"
#include "test_file.h"

namespace conformance {

// ps_3_0's float constant registers.
constexpr UINT kFloatRegisterCount = 224;
using FloatRegisters = std::array<float, kFloatRegisterCount * 4>;

class RenderSession {
public:
    // nullptr, with the reason in *problem, when there is no device to draw on.
    static std::unique_ptr<RenderSession> Open(std::string* problem);
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Each returns an empty string on success, else what went wrong.
    std::string CreateShader(const std::vector<DWORD>& code, ComRef<IDirect3DPixelShader9>* shader);
    std::string CreateTexture(const TextureData& data, ComRef<IDirect3DTexture9>* texture);
    std::string BindTexture(int slot, IDirect3DTexture9* texture);
    std::string ApplySampler(int slot, const SamplerSettings& sampler);
    std::string Clear(const std::array<float, 4>& rgba);
    std::string DrawQuad(IDirect3DPixelShader9* shader, const FloatRegisters& registers);
    std::string ReadTarget(std::vector<float>* rgba, int* width, int* height);

private:
    RenderSession() = default;

    std::unique_ptr<HeadlessTarget> headless_;
};

}  // namespace conformance
