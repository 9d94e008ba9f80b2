// The Direct3D 9 device over one GL context: its state, the back buffer it
// renders into, and the references it holds on what is set on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "d3d9/fixed_function.h"
#include "d3d9/gl_object.h"
#include "d3d9/pixel_shader.h"
#include "d3d9/program_cache.h"
#include "d3d9/ref_counted.h"
#include "d3d9/resources.h"
#include "d3d9/sampler_bank.h"
#include "d3d9/streaming_vertices.h"

namespace stand_in::d3d9 {

struct DeviceSettings {
    UINT back_buffer_width;
    UINT back_buffer_height;
    bool auto_depth_stencil;
    int swap_interval;
};

class Device final : public RefCounted<IDirect3DDevice9>, private DeferredWork {
public:
    // nullptr, with the reason on standard error, when the context cannot
    // render what the device needs. Takes a reference on `parent`.
    static Device* Create(IDirect3D9* parent, std::unique_ptr<GlContext> context, bool headless,
                          const DeviceSettings& settings);

    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT GetBackBuffer(UINT swap_chain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override;
    // device_read_back.cpp
    HRESULT GetRenderTargetData(IDirect3DSurface9* render_target,
                                IDirect3DSurface9* destination) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                            UINT stride) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND override_window,
                    const RGNDATA* dirty) override;

    GlOwner& owner() { return *owner_; }
    // nullptr where the context cannot share. The registry's lock is held
    // while another thread uses it (program_cache.h's hand-over).
    ProgramCache* program_cache() { return program_cache_.get(); }
    // The back buffer as it stands, wherever this frame draws it; rows top first.
    bool ReadBackBuffer(std::vector<uint8_t>* rgba, int* width, int* height);

private:
    Device(IDirect3D9* parent, std::shared_ptr<GlOwner> owner);
    ~Device() override;
    bool Initialize(const DeviceSettings& settings);
    void BeginProgramCache();
    // Where program_cache.h's hand-over finds the device's cache.
    void JoinRegistry();
    void LeaveRegistry();
    bool CanRenderToFloatTextures();
    void BindRenderTarget();
    bool WindowFitsBackBuffer();
    void LeaveWindow();
    // The deferred depth-stencil work of device_depth.cpp.
    bool DefersDepthClear(DWORD count, DWORD flags) const;
    void DeferDepthClear(float z, DWORD stencil);
    bool CanDrawWithoutDepth(const void* vertices, size_t vertex_count) const;
    void OweDraw(GLenum mode, GLint first, GLsizei vertex_count);
    void SettleDepth();
    // The deferred colour clear of device_colour.cpp.
    void DeferColourClear(D3DCOLOR colour);
    bool OverwritesEveryPixel(GLenum mode, const void* vertices, size_t vertex_count,
                              bool without_depth) const;
    void DropOwedColour();
    void Settle() override;
    // Programs warmed up on the side, drawn once in this context where the
    // frame's last pass will draw them (device_warm_draws.cpp): after a pass,
    // while it rasterises, or at Present.
    void DrawNewlyWarmedPrograms(bool next_frame_in_window);
    bool MakeWarmDrawTargets();
    bool Owns(const GlOwner& owner) const { return &owner == owner_.get(); }

    IDirect3D9* parent_;
    std::shared_ptr<GlOwner> owner_;
    GlObject depth_stencil_;
    std::unique_ptr<SamplerBank> samplers_;
    std::unique_ptr<StreamingVertices> vertices_;
    FixedFunctionProgram fixed_function_;
    std::unique_ptr<ProgramCache> program_cache_;
    bool program_cache_begun_ = false;

    // References the device holds, as Direct3D 9 does on what is set on it.
    Texture* back_buffer_ = nullptr;
    Surface* render_target_ = nullptr;
    std::array<Texture*, SamplerBank::kStageCount> textures_{};
    PixelShader* pixel_shader_ = nullptr;
    // What those draws go to and sample, of the host's formats.
    Texture* warm_float_target_ = nullptr;
    Texture* warm_back_target_ = nullptr;
    Texture* warm_sampled_ = nullptr;

    std::array<float, kPixelShaderFloatRegisters * 4> registers_{};
    uint64_t registers_version_ = 0;
    DWORD fvf_ = 0;
    bool in_scene_ = false;
    // A draw since the render target was last set to another or presented.
    bool drawn_since_switch_ = false;

    // When the window's client area has the back buffer's size, a frame
    // draws the back buffer straight into the window's own back buffer, and
    // Present only swaps; otherwise it draws into a texture that Present
    // stretches to the window. The window has no depth buffer: a frame that
    // needs the depth buffer with the back buffer moves into the texture.
    bool frame_in_window_ = false;
    bool target_in_window_ = false;  // as bound now
    bool depth_test_on_ = false;

    // NOTE: llvmpipe spends as much on a full-screen depth test and store as
    // on a simple pixel shader. After a full depth-stencil clear the buffer is
    // left unattached and the clear owed; a following draw whose depth test
    // cannot fail draws without it and is owed as well. Both are carried out
    // (clear, then the draw depth-only) only when something needs the depth
    // buffer; the next full clear drops them unseen.
    struct OwedDepth {
        bool clear = false;
        float z = 1.0f;
        GLint stencil = 0;
        Surface* target = nullptr;  // held; where the clear was owed
        bool draw = false;
        GLenum mode = 0;
        GLint first = 0;
        GLsizei vertex_count = 0;
    };
    OwedDepth owed_depth_;
    // The depth-stencil buffer the device starts with stays unattached until
    // a clear or a draw needs it, so that a first frame that clears it first
    // draws in the window from the start.
    bool depth_unused_ = false;

    // NOTE: a full-target clear costs llvmpipe a pass over every pixel. The
    // host clears each target before a full-screen quad that writes every
    // pixel again, so a full colour clear is owed, and dropped by a draw that
    // overwrites every pixel of its target whatever the shader computes;
    // anything else that could see the target's pixels carries it out first.
    struct OwedColour {
        Surface* target = nullptr;  // held; always the current render target
        D3DCOLOR colour = 0;
    };
    OwedColour owed_colour_;
};

}  // namespace stand_in::d3d9
