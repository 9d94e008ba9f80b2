// A Direct3D stand-in device on a headless window (no X server), drawing into
// one float render target of its own: what fxconform and fxrealworld draw on.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "com_ref.h"
#include "d3d9_api.h"

namespace conformance {

// "CALL failed (0xHRESULT)".
std::string Failed(const char* call, HRESULT result);

struct QuadVertex {
    float x, y, z, rhw;
    float u, v;
};
// Four pretransformed vertices, drawn as a triangle strip.
using Quad = std::array<QuadVertex, 4>;

class HeadlessTarget {
public:
    // A `width` x `height` A32B32G32R32F target on a device whose back buffer
    // has that size, in a window of `window_class`; nullptr, with the reason in
    // *problem, when there is no device to draw on.
    static std::unique_ptr<HeadlessTarget> Open(const char* window_class, int width, int height,
                                                std::string* problem);
    ~HeadlessTarget();
    HeadlessTarget(const HeadlessTarget&) = delete;
    HeadlessTarget& operator=(const HeadlessTarget&) = delete;

    IDirect3DDevice9* device() const { return device_.get(); }
    IDirect3DSurface9* target() const { return target_.get(); }

    // One scene drawing `quad` on the target with `shader` and the float
    // registers from c0: an empty string, or the first call that failed.
    std::string DrawQuad(const Quad& quad, IDirect3DPixelShader9* shader, const float* registers,
                         UINT register_count);

private:
    HeadlessTarget() = default;

    HWND window_ = nullptr;
    ComRef<IDirect3D9> direct3d_;
    ComRef<IDirect3DDevice9> device_;
    ComRef<IDirect3DTexture9> target_texture_;
    ComRef<IDirect3DSurface9> target_;
};

}  // namespace conformance
