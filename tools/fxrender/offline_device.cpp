/*
 * Sets up a headless window, Direct3D object and device in the global Shell, where the pipeline's
 * drawing code finds them, and reads finished frames back. ReadPicture copies the back buffer into
 * a system-memory surface and lends its locked memory out as a Picture. Dropping the picture, on
 * whichever thread, just puts the slot number on a free list; the surface is unlocked when the
 * drawing thread next takes that slot. The mutex therefore guards the free list alone.
 */
#include "offline_device.h"

#include "pipeline.h"
#include "shell.h"
#include "stand_in_headless.h"

namespace fxrender {

OfflineDevice::OfflineDevice(int width, int height) : width_(width), height_(height) {
    stand_in::UseHeadlessWindows(true);
    WindowClass.hInstance = GetModuleHandleA(nullptr);
    RegisterClassExA(&WindowClass);
    Shell.window = CreateWindowExA(0, "test", "test", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                                   nullptr, nullptr, WindowClass.hInstance, nullptr);
    Shell.direct3d = Shell.window ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
    if (!Shell.direct3d) {
        problem_ = "cannot make a headless window and Direct3D object";
        return;
    }
    D3DPRESENT_PARAMETERS settings = PresentSettings;
    settings.BackBufferWidth = UINT(width);
    settings.BackBufferHeight = UINT(height);
    // Nothing is shown: no frame waits for a display's refresh.
    settings.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    Shell.direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Shell.window,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &settings, &Shell.device);
    if (!Shell.device) {
        problem_ = "no headless OpenGL device (EGL surfaceless with Mesa)";
        return;
    }
    if (FreeSurface() < 0) {
        problem_ = "cannot make the system-memory surface frames are read back into";
        return;
    }
    SetFrameSize(UINT(width), UINT(height));
}

// Releases in reverse order of creation: what the device made, the device, the Direct3D object,
// then the window. The null checks cover a constructor that returned early.
OfflineDevice::~OfflineDevice() {
    for (IDirect3DSurface9* surface : surfaces_) surface->Release();
    ReleaseShaderResources();
    if (Shell.device) Shell.device->Release();
    Shell.device = nullptr;
    if (Shell.direct3d) Shell.direct3d->Release();
    Shell.direct3d = nullptr;
    if (Shell.window) DestroyWindow(Shell.window);
    Shell.window = nullptr;
}

// Takes the slot handed back last, or makes another surface when none is free; -1 means that
// failed. `surfaces_` and `locked_` grow together, so a slot indexes both, and they need no lock
// as the drawing thread alone touches them.
int OfflineDevice::FreeSurface() {
    {
        std::lock_guard<std::mutex> lock(free_mutex_);
        if (!free_.empty()) {
            const int slot = free_.back();
            free_.pop_back();
            return slot;
        }
    }
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(Shell.device->CreateOffscreenPlainSurface(
            UINT(width_), UINT(height_), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr)))
        return -1;
    surfaces_.push_back(surface);
    locked_.push_back(false);
    return int(surfaces_.size()) - 1;
}

// Runs on writer threads, so it makes no device call and leaves the unlocking to ReadPicture.
void OfflineDevice::TakeBack(int slot) {
    std::lock_guard<std::mutex> lock(free_mutex_);
    free_.push_back(slot);
}

bool OfflineDevice::ReadPicture(Picture* picture) {
    const int slot = FreeSurface();
    if (slot < 0) return false;
    IDirect3DSurface9* surface = surfaces_[size_t(slot)];
    // A surface comes back locked: its picture was being written until then.
    if (locked_[size_t(slot)] && FAILED(surface->UnlockRect())) return false;
    // Cleared before the calls that can fail, so the flag matches the surface on every return.
    locked_[size_t(slot)] = false;
    IDirect3DSurface9* back_buffer = nullptr;
    if (FAILED(Shell.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)))
        return false;
    const HRESULT read = Shell.device->GetRenderTargetData(back_buffer, surface);
    // GetBackBuffer added a reference; dropping it before the results are checked covers the
    // failing path too.
    back_buffer->Release();
    D3DLOCKED_RECT locked{};
    if (FAILED(read) || FAILED(surface->LockRect(&locked, nullptr, 0))) return false;
    // The lock is kept on purpose: the picture points straight into this memory, which is valid
    // only until UnlockRect.
    locked_[size_t(slot)] = true;
    // Writers take the rows as one block.
    if (locked.Pitch != width_ * 4) return false;
    *picture = Picture(this, slot, static_cast<uint8_t*>(locked.pBits), width_, height_);
    return true;
}

}  // namespace fxrender
