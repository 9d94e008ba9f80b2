#include "offline_device.h"

#include <cstring>

#include "pipeline.h"
#include "shell.h"
#include "stand_in_headless.h"

namespace fxrender {

namespace {

// A pixel's B, G, R, A bytes as R, G, B, A, both read as little-endian words.
template <class Words>
Words RedAndBlueSwapped(Words pixels) {
    return (pixels & 0xFF00FF00u) | ((pixels >> 16) & 0xFFu) | ((pixels & 0xFFu) << 16);
}

// Four pixels at a time, one vector operation each: the copy then costs no
// more than the plain copy of an RGBA read-back would.
using FourPixels = uint32_t __attribute__((vector_size(16)));

void CopyRedAndBlueSwapped(const uint8_t* from, uint8_t* to, size_t pixels) {
    size_t at = 0;
    for (; at + 4 <= pixels; at += 4) {
        FourPixels four;
        std::memcpy(&four, from + at * 4, sizeof four);
        four = RedAndBlueSwapped(four);
        std::memcpy(to + at * 4, &four, sizeof four);
    }
    for (; at < pixels; ++at) {
        uint32_t one;
        std::memcpy(&one, from + at * 4, sizeof one);
        one = RedAndBlueSwapped(one);
        std::memcpy(to + at * 4, &one, sizeof one);
    }
}

}  // namespace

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
    if (FAILED(Shell.device->CreateOffscreenPlainSurface(
            UINT(width), UINT(height), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &read_back_, nullptr))) {
        problem_ = "cannot make the system-memory surface frames are read back into";
        return;
    }
    SetFrameSize(UINT(width), UINT(height));
}

OfflineDevice::~OfflineDevice() {
    if (read_back_) read_back_->Release();
    ReleaseShaderResources();
    if (Shell.device) Shell.device->Release();
    Shell.device = nullptr;
    if (Shell.direct3d) Shell.direct3d->Release();
    Shell.direct3d = nullptr;
    if (Shell.window) DestroyWindow(Shell.window);
    Shell.window = nullptr;
}

bool OfflineDevice::ReadPicture(std::vector<uint8_t>* rgba) {
    IDirect3DSurface9* back_buffer = nullptr;
    if (FAILED(Shell.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer)))
        return false;
    const HRESULT read = Shell.device->GetRenderTargetData(back_buffer, read_back_);
    back_buffer->Release();
    D3DLOCKED_RECT locked{};
    if (FAILED(read) || FAILED(read_back_->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return false;
    const size_t row_bytes = size_t(width_) * 4;
    rgba->resize(row_bytes * size_t(height_));
    // The surface holds A8R8G8B8's B, G, R, A bytes.
    for (int row = 0; row < height_; ++row)
        CopyRedAndBlueSwapped(static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch,
                              rgba->data() + row * row_bytes, size_t(width_));
    return SUCCEEDED(read_back_->UnlockRect());
}

}  // namespace fxrender
