#include "shell.h"

ShellState Shell = {nullptr, nullptr, nullptr};

D3DPRESENT_PARAMETERS PresentSettings = {
    FRAME_WIDTH,              // BackBufferWidth
    FRAME_HEIGHT,             // BackBufferHeight
    D3DFMT_X8R8G8B8,          // BackBufferFormat
    1,                        // BackBufferCount
    D3DMULTISAMPLE_NONE,      // MultiSampleType
    0,                        // MultiSampleQuality
    D3DSWAPEFFECT_DISCARD,    // SwapEffect
    nullptr,                  // hDeviceWindow
    TRUE,                     // Windowed
    TRUE,                     // EnableAutoDepthStencil
    D3DFMT_D24S8,             // AutoDepthStencilFormat
    0,                        // Flags
    0,                        // FullScreen_RefreshRateInHz
    D3DPRESENT_INTERVAL_ONE,  // PresentationInterval
};

// The icon, cursor, brush and names are filled by static initialization; the
// module handle by the entry function.
WNDCLASSEXA WindowClass = {
    sizeof(WNDCLASSEXA),
    CS_VREDRAW | CS_HREDRAW | CS_CLASSDC,
    WindowProc,
    0,
    0,
    nullptr,
    LoadIconA(nullptr, IDI_APPLICATION),
    LoadCursorA(nullptr, IDC_ARROW),
    (HBRUSH)GetStockObject(BLACK_BRUSH),
    nullptr,
    "test",
    nullptr,
};
