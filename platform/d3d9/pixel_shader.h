// A pixel shader: the program linked with the device's vertex stage, and its
// global constants block, filled from the device's float registers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "d3d9/draw_program.h"
#include "d3d9/ref_counted.h"
#include "shader_blob.h"

namespace stand_in::d3d9 {

// ps_3_0's float constant registers.
constexpr UINT kPixelShaderFloatRegisters = kConstantRegisterCount;

class PixelShader final : public RefCounted<IDirect3DPixelShader9> {
public:
    // The owner's context must be current. Bad blobs and driver rejections
    // are reported on standard error and fail with D3DERR_INVALIDCALL.
    static HRESULT Create(const std::shared_ptr<GlOwner>& owner, const DWORD* blob,
                          PixelShader** shader);

    const GlOwner* owner() const { return owner_; }
    // Whether the shader decides its pixels' depth itself (writes it or
    // discards), so that its draws cannot be replayed by a depth-only draw.
    bool shapes_depth() const { return shapes_depth_; }

    // Makes the program current with its globals matching the registers,
    // which have changed whenever `registers_version` has.
    void PrepareDraw(const float* registers, uint64_t registers_version, int target_width,
                     int target_height);

private:
    PixelShader() = default;

    const GlOwner* owner_ = nullptr;
    DrawProgram program_;
    size_t globals_bytes_ = 0;  // c0..cN-1, 16 bytes each
    GlObject globals_buffer_;
    bool shapes_depth_ = false;
    bool uploaded_ = false;
    uint64_t uploaded_version_ = 0;
};

}  // namespace stand_in::d3d9
