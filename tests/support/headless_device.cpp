#include "headless_device.h"

#include "pipeline.h"
#include "stand_in_testing.h"

namespace fixture {

HeadlessDevice::HeadlessDevice() {
    stand_in::testing::ResetWindowManager();
    stand_in::testing::UseHeadlessWindows(true);
    WNDCLASSEXA window_class = WindowClass;
    window_class.hInstance = GetModuleHandleA(nullptr);
    RegisterClassExA(&window_class);
    Shell.window = CreateWindowExA(0, "test", "test", WS_OVERLAPPEDWINDOW, 0, 0, FRAME_WIDTH,
                                   FRAME_HEIGHT, nullptr, nullptr, window_class.hInstance, nullptr);
    Shell.direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (Shell.direct3d)
        Shell.direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Shell.window,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &PresentSettings,
                                     &Shell.device);
}

HeadlessDevice::~HeadlessDevice() {
    ReleaseShaderResources();
    if (Shell.device) {
        Shell.device->Release();
        Shell.device = nullptr;
    }
    if (Shell.direct3d) {
        Shell.direct3d->Release();
        Shell.direct3d = nullptr;
    }
    stand_in::testing::ResetWindowManager();
    Shell.window = nullptr;
}

std::vector<uint8_t> HeadlessDevice::BackBuffer() const {
    std::vector<uint8_t> image;
    int width = 0;
    int height = 0;
    stand_in::testing::ReadBackBuffer(Shell.device, &image, &width, &height);
    return image;
}

HeadlessDevice::Rgba8 HeadlessDevice::Pixel(const std::vector<uint8_t>& image, int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * FRAME_WIDTH + x) * 4;
    if (at + 3 >= image.size()) return {-1, -1, -1, -1};
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

}  // namespace fixture
