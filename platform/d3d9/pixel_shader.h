// A pixel shader: the program linked with the device's vertex stage, and its
// global constants block, filled from the device's float registers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/draw_program.h"
#include "d3d9/ref_counted.h"
#include "shader_blob.h"

namespace stand_in::d3d9 {

// ps_3_0's float constant registers.
constexpr UINT kPixelShaderFloatRegisters = kConstantRegisterCount;

class ProgramCache;

// The pixel stage for drawing into the window, whose rows GL counts from the
// bottom: for a shader that reads its pixel position, gl_FragCoord from the
// top; empty when the shader's own GLSL serves both.
std::string WindowPixelStage(const ShaderBlob& blob);

// A linked program's samplers and globals block bound as the device binds
// them, in the current context.
void BindProgramResources(GLuint program, const ShaderBlob& blob);

class PixelShader final : public RefCounted<IDirect3DPixelShader9> {
public:
    // The owner's context must be current. Bad blobs and driver rejections
    // are reported as the device's messages and fail with D3DERR_INVALIDCALL.
    // Takes the programs `cache` (if any) made for the same blob instead
    // of linking its own.
    static HRESULT Create(const std::shared_ptr<GlOwner>& owner, ProgramCache* cache,
                          const DWORD* blob, PixelShader** shader);

    const GlOwner* owner() const { return owner_; }
    // Whether the shader decides its pixels' depth itself (writes it or
    // discards), so that its draws cannot be replayed by a depth-only draw.
    bool shapes_depth() const { return shapes_depth_; }
    // Whether the shader reads the texture bound at sampler `stage`.
    bool Samples(size_t stage) const { return stage < 32 && (sampled_stages_ >> stage) & 1u; }
    // The blob's BlobDigest, and the format of the target it last drew into.
    uint64_t digest() const { return digest_; }
    D3DFORMAT drawn_into() const { return drawn_into_; }
    void set_drawn_into(D3DFORMAT format) { drawn_into_ = format; }

    // Makes the program current with its globals matching the registers,
    // which have changed whenever `registers_version` has.
    void PrepareDraw(const float* registers, uint64_t registers_version, int target_width,
                     int target_height, bool in_window);

private:
    PixelShader() = default;
    bool LinkProgram(const std::shared_ptr<GlOwner>& owner, const ShaderBlob& blob,
                     const std::string& glsl, DrawProgram* program);

    const GlOwner* owner_ = nullptr;
    DrawProgram program_;
    // For shaders that read their pixel position: the window counts rows from
    // the other end, so VPOS there needs gl_FragCoord from the top.
    DrawProgram window_program_;
    size_t globals_bytes_ = 0;  // c0..cN-1, 16 bytes each
    GlObject globals_buffer_;
    bool shapes_depth_ = false;
    uint32_t sampled_stages_ = 0;  // bit n: sampler n
    uint64_t digest_ = 0;
    D3DFORMAT drawn_into_ = D3DFMT_UNKNOWN;
    bool uploaded_ = false;
    uint64_t uploaded_version_ = 0;
};

}  // namespace stand_in::d3d9
