#include "d3d9/system_memory_surface.h"

#include <utility>

#include "d3d9/d3d9_errors.h"

namespace stand_in::d3d9 {

namespace {

// Binds the buffer for the calls of one scope, and unbinds it after: a pack
// buffer left bound would take the device's own reads.
class BoundPackBuffer {
public:
    explicit BoundPackBuffer(GLuint buffer) { glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer); }
    ~BoundPackBuffer() { glBindBuffer(GL_PIXEL_PACK_BUFFER, 0); }
    BoundPackBuffer(const BoundPackBuffer&) = delete;
    BoundPackBuffer& operator=(const BoundPackBuffer&) = delete;
};

bool OutsideOf(const RECT& rect, int width, int height) {
    return rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height ||
           rect.left >= rect.right || rect.top >= rect.bottom;
}

}  // namespace

SystemMemorySurface::SystemMemorySurface(std::shared_ptr<GlOwner> owner, int width, int height,
                                         D3DFORMAT format)
    : owner_(std::move(owner)), width_(width), height_(height), format_(format) {}

HRESULT SystemMemorySurface::Create(std::shared_ptr<GlOwner> owner, UINT width, UINT height,
                                    D3DFORMAT format, SystemMemorySurface** surface) {
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return InvalidCall(Message::kCreateOffscreenPlainSurfaceSize);
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
        return InvalidCall(Message::kCreateOffscreenPlainSurfaceFormat);

    std::unique_ptr<SystemMemorySurface> made(
        new SystemMemorySurface(owner, static_cast<int>(width), static_cast<int>(height), format));
    ClearGlErrors();
    made->buffer_ = GlObject(owner, GlKind::kBuffer);
    {
        BoundPackBuffer bound(made->buffer_.name());
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(made->pitch() * height), nullptr,
                     GL_STREAM_READ);
    }
    if (glGetError() != GL_NO_ERROR) {
        Report(Message::kCreateOffscreenPlainSurfaceAllocation);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = made.release();
    return S_OK;
}

bool SystemMemorySurface::Fill(const Texture& render_target) {
    ClearGlErrors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, render_target.framebuffer());
    {
        BoundPackBuffer bound(buffer_.name());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // A8R8G8B8 and X8R8G8B8 are B, G, R, A bytes in memory; the render
        // target's rows run top first.
        glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    // The copy starts on the driver's threads now, not at the next frame's flush.
    glFlush();
    filled_ = glGetError() == GL_NO_ERROR;
    return filled_;
}

HRESULT SystemMemorySurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked) return InvalidCall(Message::kLockRectNullOutput);
    *locked = D3DLOCKED_RECT{};
    if (locked_) return InvalidCall(Message::kLockRectLocked);
    if (flags & ~static_cast<DWORD>(D3DLOCK_READONLY)) return InvalidCall(Message::kLockRectFlags);
    if (rect && OutsideOf(*rect, width_, height_)) return InvalidCall(Message::kLockRectRectangle);
    if (!filled_) return InvalidCall(Message::kLockRectNoPixels);
    if (!owner_->MakeCurrent()) return kDeviceLost;
    const GLbitfield access =
        (flags & D3DLOCK_READONLY) ? GL_MAP_READ_BIT : GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    void* memory = nullptr;
    {
        BoundPackBuffer bound(buffer_.name());
        // Waits for the copy Fill started, and only for that.
        memory = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                  static_cast<GLsizeiptr>(pitch() * height_), access);
    }
    if (!memory) {
        Report(Message::kLockRectMapFailed);
        return D3DERR_DRIVERINTERNALERROR;
    }
    locked_ = true;
    const RECT whole{0, 0, width_, height_};
    const RECT& part = rect ? *rect : whole;
    locked->Pitch = static_cast<INT>(pitch());
    locked->pBits = static_cast<uint8_t*>(memory) + part.top * pitch() + part.left * 4;
    return S_OK;
}

HRESULT SystemMemorySurface::UnlockRect() {
    if (!locked_) return InvalidCall(Message::kUnlockRectNotLocked);
    locked_ = false;
    if (!owner_->MakeCurrent()) return kDeviceLost;
    BoundPackBuffer bound(buffer_.name());
    // False when the memory was lost while mapped: the pixels are gone.
    if (!glUnmapBuffer(GL_PIXEL_PACK_BUFFER)) filled_ = false;
    return S_OK;
}

}  // namespace stand_in::d3d9
