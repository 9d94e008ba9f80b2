/*
 * Keeps a plain surface's pixels in ordinary memory, for render targets to be copied into and the
 * host to read. Create checks the request and allocates, Fill copies the pixels from GL, and
 * LockRect then hands out a pointer into them. Two flags hold the order: filled_ keeps a lock from
 * succeeding before a good Fill, and locked_ allows one lock at a time.
 */
#include "d3d9/system_memory_surface.h"

#include <new>
#include <utility>

#include "d3d9/d3d9_errors.h"

namespace stand_in::d3d9 {

namespace {

// Right and bottom are exclusive, so right == width is still inside. Empty and inverted rectangles
// count as outside.
bool OutsideOf(const RECT& rect, int width, int height) {
    return rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height ||
           rect.left >= rect.right || rect.top >= rect.bottom;
}

}  // namespace

SystemMemorySurface::SystemMemorySurface(std::shared_ptr<GlOwner> owner, int width, int height,
                                         D3DFORMAT format, std::unique_ptr<uint8_t[]> pixels)
    : owner_(std::move(owner)),
      width_(width),
      height_(height),
      format_(format),
      pixels_(std::move(pixels)) {}

HRESULT SystemMemorySurface::Create(std::shared_ptr<GlOwner> owner, UINT width, UINT height,
                                    D3DFORMAT format, SystemMemorySurface** surface) {
    *surface = nullptr;
    // These bounds also keep the casts to int and the byte count below in range: at most 8192 *
    // 8192 * 4 = 268,435,456 bytes.
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return InvalidCall(Message::kCreateOffscreenPlainSurfaceSize);
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
        return InvalidCall(Message::kCreateOffscreenPlainSurfaceFormat);
    // The largest surface is a quarter of a gigabyte: a failure to allocate
    // it is the caller's to handle, not the process's end.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size_t(width) * height * 4]);
    if (!pixels) {
        Report(Message::kCreateOffscreenPlainSurfaceAllocation);
        return E_OUTOFMEMORY;
    }
    *surface = new SystemMemorySurface(std::move(owner), static_cast<int>(width),
                                       static_cast<int>(height), format, std::move(pixels));
    return S_OK;
}

bool SystemMemorySurface::Fill(const Texture& render_target) {
    // An error left by an earlier call would otherwise be taken for a failure of this read by the
    // glGetError below.
    ClearGlErrors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, render_target.framebuffer());
    // Rows are width * 4 bytes, so this alignment adds no padding and they land exactly pitch()
    // apart.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // A8R8G8B8 and X8R8G8B8 are B, G, R, A bytes in memory; the render
    // target's rows run top first. Waiting here costs less than a pack
    // buffer's copy on a software rasteriser.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.get());
    // A failed read also withdraws an earlier good one: LockRect refuses until a Fill succeeds.
    filled_ = glGetError() == GL_NO_ERROR;
    return filled_;
}

HRESULT SystemMemorySurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked) return InvalidCall(Message::kLockRectNullOutput);
    *locked = D3DLOCKED_RECT{};
    // The output is already zeroed here, so a refused lock leaves a null pBits.
    if (locked_) return InvalidCall(Message::kLockRectLocked);
    if (flags & ~static_cast<DWORD>(D3DLOCK_READONLY)) return InvalidCall(Message::kLockRectFlags);
    if (rect && OutsideOf(*rect, width_, height_)) return InvalidCall(Message::kLockRectRectangle);
    if (!filled_) return InvalidCall(Message::kLockRectNoPixels);
    locked_ = true;
    const RECT whole{0, 0, width_, height_};
    const RECT& part = rect ? *rect : whole;
    locked->Pitch = static_cast<INT>(pitch());
    // For a 100-pixel-wide surface the pitch is 400; a rectangle at left 10, top 2 starts at byte
    // 2 * 400 + 10 * 4 = 840.
    locked->pBits = pixels_.get() + part.top * pitch() + part.left * 4;
    return S_OK;
}

HRESULT SystemMemorySurface::UnlockRect() {
    if (!locked_) return InvalidCall(Message::kUnlockRectNotLocked);
    locked_ = false;
    return S_OK;
}

}  // namespace stand_in::d3d9
