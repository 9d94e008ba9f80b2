/*
 * Implements single-level textures, the surface each one exposes, and pixel transfers to and from
 * them. Create checks its arguments, allocates GL storage and, for render targets, wraps it in a
 * framebuffer. Upload and the reads first make the owner's context current and settle its deferred
 * work, then clear old GL errors so that the final check covers the transfer. AllocateLevel also
 * serves the program cache's warm-up textures, which therefore get the same storage as the
 * device's.
 */
#include "d3d9/resources.h"

#include <utility>

#include "d3d9/d3d9_errors.h"

namespace stand_in::d3d9 {

namespace {

// Texture setup binds here, away from the units the sampler stages use.
constexpr GLenum kSetupTextureUnit = GL_TEXTURE0 + 16;

// Leaves unit 16 active, so code that next binds a texture for a sampler stage must select its own
// unit first.
void BindForSetup(GLuint texture) {
    glActiveTexture(kSetupTextureUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// An unsupported format returns false and leaves the output untouched.
bool InternalFormat(D3DFORMAT format, GLenum* internal_format) {
    switch (format) {
        case D3DFMT_A32B32G32R32F: *internal_format = GL_RGBA32F; return true;
        // Unsized, so that the driver may keep the pixels in the B, G, R, A
        // order they are made in: reading them into a system-memory surface
        // is then a copy, not a conversion.
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: *internal_format = GL_RGBA; return true;
        default: return false;
    }
}

}  // namespace

// The surface is a member of its texture and has no count of its own: holding the surface keeps
// the whole texture alive, and the last release through either deletes both.
ULONG Surface::AddRef() { return texture_.AddRef(); }
ULONG Surface::Release() { return texture_.Release(); }

// Locking fails for every surface here; the output is zeroed first so that the caller finds a null
// pointer rather than stale bits.
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD) {
    if (locked) *locked = D3DLOCKED_RECT{};
    return InvalidCall(Message::kLockRectPool);
}

HRESULT Surface::UnlockRect() { return InvalidCall(Message::kUnlockRectNotLocked); }

Texture::Texture(std::shared_ptr<GlOwner> owner, int width, int height, D3DFORMAT format)
    : owner_(std::move(owner)), width_(width), height_(height), format_(format) {}

HRESULT Texture::Create(std::shared_ptr<GlOwner> owner, UINT width, UINT height, UINT levels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, Texture** texture) {
    *texture = nullptr;
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return InvalidCall(Message::kCreateTextureSize);
    if (levels != 1) return InvalidCall(Message::kCreateTextureLevels);
    // Masking out the render target bit leaves a nonzero value for any other usage flag, and a
    // single such flag is enough to refuse the call.
    if (usage & ~static_cast<DWORD>(D3DUSAGE_RENDERTARGET))
        return InvalidCall(Message::kCreateTextureUsage);
    const bool render_target = usage & D3DUSAGE_RENDERTARGET;
    if (render_target && pool != D3DPOOL_DEFAULT)
        return InvalidCall(Message::kCreateTextureRenderTargetPool);
    if (pool == D3DPOOL_SYSTEMMEM) return InvalidCall(Message::kCreateTextureSystemMemory);
    GLenum internal_format = 0;
    // Only the format's support matters here; AllocateLevel looks the value up again, and its
    // result needs no check after this.
    if (!InternalFormat(format, &internal_format))
        return InvalidCall(Message::kCreateTextureFormat);

    std::unique_ptr<Texture> made(
        new Texture(owner, static_cast<int>(width), static_cast<int>(height), format));
    // GL keeps errors until they are read, so one left by earlier calls would otherwise pass for a
    // failed allocation below.
    ClearGlErrors();
    made->texture_ = GlObject(owner, GlKind::kTexture);
    BindForSetup(made->texture_.name());
    AllocateLevel(format, made->width_, made->height_);
    if (glGetError() != GL_NO_ERROR) {
        Report(Message::kCreateTextureAllocation);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    if (render_target) {
        made->framebuffer_ = GlObject(owner, GlKind::kFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, made->framebuffer_.name());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               made->texture_.name(), 0);
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // The caller rebinds its render target; leaving this one bound is harmless.
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            Report(Message::kCreateTextureNotRenderable);
            return D3DERR_NOTAVAILABLE;
        }
    }
    *texture = made.release();
    return S_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface) return InvalidCall(Message::kGetSurfaceLevelNullOutput);
    *surface = nullptr;
    if (level != 0) return InvalidCall(Message::kGetSurfaceLevelLevel);
    // The reference lands on the texture: a count of 1 becomes 2, and the caller has to release
    // the surface to give it back.
    surface_.AddRef();
    *surface = &surface_;
    return S_OK;
}

// Attaches to whichever framebuffer is bound, so this texture's own must be bound before the call.
// The remembered name spares a repeated attachment.
void Texture::AttachDepthStencil(GLuint renderbuffer) {
    if (renderbuffer == depth_stencil_) return;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              renderbuffer);
    depth_stencil_ = renderbuffer;
}

bool Texture::Upload(const float* rgba, int width, int height) {
    // The picture must match the texture's size exactly, as there is no scaling or partial update.
    // It is read as tightly packed RGBA floats, so a 2 x 2 texture takes 16 of them.
    if (!rgba || width != width_ || height != height_ || !owner_->MakeCurrent()) return false;
    owner_->SettleDeferredWork();
    ClearGlErrors();
    BindForSetup(texture_.name());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_FLOAT, rgba);
    return glGetError() == GL_NO_ERROR;
}

// GL is told no buffer size, so `pixels` must already hold width * height * 4 elements of `type`.
// Rows of four-component pixels are multiples of 4 bytes, so the pack alignment adds no padding: 3
// byte pixels take 12 bytes.
bool Texture::ReadPixels(GLenum type, void* pixels) {
    if (!owner_->MakeCurrent()) return false;
    owner_->SettleDeferredWork();
    ClearGlErrors();
    BindForSetup(texture_.name());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, pixels);
    return glGetError() == GL_NO_ERROR;
}

bool Texture::Read(std::vector<float>* rgba) {
    // Widening before the multiplication keeps the product in size_t: 800 x 600 gives 1,920,000
    // elements. The vector is resized even if the read then fails.
    rgba->resize(static_cast<size_t>(width_) * height_ * 4);
    return ReadPixels(GL_FLOAT, rgba->data());
}

bool Texture::Read(std::vector<uint8_t>* rgba) {
    rgba->resize(static_cast<size_t>(width_) * height_ * 4);
    return ReadPixels(GL_UNSIGNED_BYTE, rgba->data());
}

// Works on the texture bound to the active unit and leaves its pixels undefined. False means an
// unsupported format only; a failed allocation shows up in glGetError, which the caller must
// check.
bool AllocateLevel(D3DFORMAT format, int width, int height) {
    GLenum internal_format = 0;
    if (!InternalFormat(format, &internal_format)) return false;
    const bool floats = internal_format == GL_RGBA32F;
    // A8R8G8B8 and X8R8G8B8 are B, G, R, A bytes in memory.
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, floats ? GL_RGBA : GL_BGRA,
                 floats ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    // One level: mipmapped minification filters then read level 0.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return true;
}

// A8R8G8B8 and X8R8G8B8 match because both map to GL_RGBA. An unsupported format matches nothing,
// itself included.
bool SameMemoryLayout(D3DFORMAT a, D3DFORMAT b) {
    GLenum a_format = 0;
    GLenum b_format = 0;
    return InternalFormat(a, &a_format) && InternalFormat(b, &b_format) && a_format == b_format;
}

bool ReadSurfacePicture(IDirect3DSurface9* surface, std::vector<uint8_t>* rgba, int* width,
                        int* height) {
    // A null surface or one of another class gives null here, and the call fails before the size
    // outputs are written.
    auto* ours = dynamic_cast<Surface*>(surface);
    if (!ours) return false;
    *width = ours->texture().width();
    *height = ours->texture().height();
    return ours->texture().ReadPicture(rgba);
}

}  // namespace stand_in::d3d9
