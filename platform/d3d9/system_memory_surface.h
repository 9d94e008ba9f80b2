// D3DPOOL_SYSTEMMEM plain surfaces, which render targets are read back into.
// The pixels live in the surface's own memory: Fill reads them in at once,
// and LockRect hands that memory out.
#pragma once

#include <cstdint>
#include <memory>

#include "d3d9/gl_object.h"
#include "d3d9/ref_counted.h"
#include "d3d9/resources.h"

namespace stand_in::d3d9 {

class SystemMemorySurface final : public RefCounted<IDirect3DSurface9> {
public:
    // Reports and returns a failure result for what the stand-in cannot make.
    static HRESULT Create(std::shared_ptr<GlOwner> owner, UINT width, UINT height, D3DFORMAT format,
                          SystemMemorySurface** surface);

    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    GlOwner& owner() { return *owner_; }
    int width() const { return width_; }
    int height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    bool locked() const { return locked_; }
    // Reads the render target's pixels in, rows top first. The owner's
    // context current and its deferred work settled; leaves the render target
    // bound for reading.
    bool Fill(const Texture& render_target);

private:
    SystemMemorySurface(std::shared_ptr<GlOwner> owner, int width, int height, D3DFORMAT format,
                        std::unique_ptr<uint8_t[]> pixels);
    size_t pitch() const { return static_cast<size_t>(width_) * 4; }

    std::shared_ptr<GlOwner> owner_;
    int width_;
    int height_;
    D3DFORMAT format_;
    std::unique_ptr<uint8_t[]> pixels_;
    bool filled_ = false;
    bool locked_ = false;
};

}  // namespace stand_in::d3d9
