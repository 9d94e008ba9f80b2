#include "offline_device.h"

#include "pipeline.h"
#include "shell.h"
#include "stand_in_testing.h"

namespace fxrender {

OfflineDevice::OfflineDevice(int width, int height) {
    stand_in::testing::UseHeadlessWindows(true);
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
    SetFrameSize(UINT(width), UINT(height));
}

OfflineDevice::~OfflineDevice() {
    ReleaseShaderResources();
    if (Shell.device) Shell.device->Release();
    Shell.device = nullptr;
    if (Shell.direct3d) Shell.direct3d->Release();
    Shell.direct3d = nullptr;
    if (Shell.window) DestroyWindow(Shell.window);
    Shell.window = nullptr;
}

bool OfflineDevice::ReadPicture(std::vector<uint8_t>* rgba) {
    int width = 0;
    int height = 0;
    return stand_in::testing::ReadBackBuffer(Shell.device, rgba, &width, &height);
}

}  // namespace fxrender
