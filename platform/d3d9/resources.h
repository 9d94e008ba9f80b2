// Textures and their level-0 surfaces. A surface shares its texture's
// reference count, as Direct3D 9 sub-resources do, so either may be released
// first and the GL objects go with the last reference.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "d3d9/gl_object.h"
#include "d3d9/ref_counted.h"

namespace stand_in::d3d9 {

// The longest side of a texture or surface.
constexpr UINT kMaxSurfaceSide = 8192;

class Texture;

class Surface final : public IDirect3DSurface9 {
public:
    explicit Surface(Texture& texture) : texture_(texture) {}
    ULONG AddRef() override;
    ULONG Release() override;
    // Video memory: only system-memory surfaces are locked.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    Texture& texture() { return texture_; }

private:
    Texture& texture_;
};

class Texture final : public RefCounted<IDirect3DTexture9> {
public:
    // The owner's context must be current. Reports and returns a failure
    // result for what the stand-in cannot make.
    static HRESULT Create(std::shared_ptr<GlOwner> owner, UINT width, UINT height, UINT levels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, Texture** texture);

    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;

    Surface& surface() { return surface_; }
    GlOwner& owner() { return *owner_; }
    GLuint gl_texture() const { return texture_.name(); }
    // Zero unless the texture was made as a render target.
    GLuint framebuffer() const { return framebuffer_.name(); }
    int width() const { return width_; }
    int height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    // With its framebuffer bound: `renderbuffer` (0: none) as its depth-stencil.
    void AttachDepthStencil(GLuint renderbuffer);

    // Replaces the contents; rows top first, RGBA floats.
    bool Upload(const float* rgba, int width, int height);
    // Rows top first.
    bool Read(std::vector<float>* rgba);
    bool Read(std::vector<uint8_t>* rgba);
    // What the texture shows as RGBA8: its contents, or, for a back buffer
    // whose frame the device draws straight into the window, the window's.
    using PictureSource = std::function<bool(std::vector<uint8_t>*)>;
    void set_picture_source(PictureSource source) { picture_source_ = std::move(source); }
    bool ReadPicture(std::vector<uint8_t>* rgba) {
        return picture_source_ ? picture_source_(rgba) : Read(rgba);
    }

private:
    Texture(std::shared_ptr<GlOwner> owner, int width, int height, D3DFORMAT format);
    bool ReadPixels(GLenum type, void* pixels);

    std::shared_ptr<GlOwner> owner_;
    int width_;
    int height_;
    D3DFORMAT format_;
    GlObject texture_;
    GlObject framebuffer_;
    GLuint depth_stencil_ = 0;  // attached to the framebuffer
    Surface surface_{*this};
    PictureSource picture_source_;
};

// Whether surfaces of the two formats lay their pixels out alike in memory.
// Makes level 0, the only one, of the texture bound to GL_TEXTURE_2D as
// textures of `format` are made; false for a format the stand-in lacks.
bool AllocateLevel(D3DFORMAT format, int width, int height);
bool SameMemoryLayout(D3DFORMAT a, D3DFORMAT b);

// The RGBA8 picture a surface of this layer shows, rows top first; false for
// anything else or when it cannot be read.
bool ReadSurfacePicture(IDirect3DSurface9* surface, std::vector<uint8_t>* rgba, int* width,
                        int* height);

}  // namespace stand_in::d3d9
