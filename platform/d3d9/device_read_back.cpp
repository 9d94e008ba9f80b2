// Reading render targets back: system-memory surfaces and GetRenderTargetData.
#include "d3d9/d3d9_errors.h"
#include "d3d9/device.h"
#include "d3d9/system_memory_surface.h"

namespace stand_in::d3d9 {

// Reads render targets back into system memory. CreateOffscreenPlainSurface makes the destination
// and clears the output pointer before its later checks; GetRenderTargetData then fills it, once
// both surfaces prove to belong to this device and agree in size and memory layout.
HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface) return InvalidCall(Message::kCreateOffscreenPlainSurfaceNullOutput);
    *surface = nullptr;
    if (shared) return InvalidCall(Message::kCreateOffscreenPlainSurfaceShared);
    if (pool != D3DPOOL_SYSTEMMEM) return InvalidCall(Message::kCreateOffscreenPlainSurfacePool);
    if (!owner_->MakeCurrent()) return kDeviceLost;
    SystemMemorySurface* made = nullptr;
    const HRESULT result = SystemMemorySurface::Create(owner_, width, height, format, &made);
    *surface = made;
    return result;
}

// All arguments are checked before any GL work, so a refused call leaves the owed clear and the
// destination as they were.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* render_target,
                                    IDirect3DSurface9* destination) {
    if (!render_target || !destination)
        return InvalidCall(Message::kGetRenderTargetDataNullSurface);
    auto* source = dynamic_cast<Surface*>(render_target);
    // A texture without a framebuffer was not made to be rendered into, so it is refused as a
    // source, like a surface of another device.
    if (!source || !Owns(source->texture().owner()) || !source->texture().framebuffer())
        return InvalidCall(Message::kGetRenderTargetDataSource);
    auto* memory = dynamic_cast<SystemMemorySurface*>(destination);
    if (!memory || !Owns(memory->owner()))
        return InvalidCall(Message::kGetRenderTargetDataDestination);
    const Texture& pixels = source->texture();
    if (pixels.width() != memory->width() || pixels.height() != memory->height() ||
        !SameMemoryLayout(pixels.format(), memory->format()))
        return InvalidCall(Message::kGetRenderTargetDataMismatch);
    if (memory->locked()) return InvalidCall(Message::kGetRenderTargetDataLocked);
    if (!owner_->MakeCurrent()) return kDeviceLost;
    // An owed clear is only a record until it is settled; without this the copy would hold the
    // pixels from before it.
    Settle();
    // The window's rows run bottom up: a frame read back moves into the back
    // buffer's texture, and Present shows it from there.
    if (&pixels == back_buffer_ && frame_in_window_) LeaveWindow();
    const bool filled = memory->Fill(pixels);
    // Rebound before the result is looked at, so a failed read also leaves the device's own target
    // bound for the next draw.
    BindRenderTarget();
    if (!filled) {
        Report(Message::kGetRenderTargetDataReadFailed);
        return D3DERR_DRIVERINTERNALERROR;
    }
    return S_OK;
}

}  // namespace stand_in::d3d9
