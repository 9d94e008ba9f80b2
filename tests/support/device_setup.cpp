#include "device_setup.h"

#include <gtest/gtest.h>

namespace fixture {

namespace {

LRESULT CALLBACK DefaultProcessing(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

HWND CreateDeviceWindow(const char* class_name, DWORD ex_style, DWORD style, int width,
                        int height) {
    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefaultProcessing;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = class_name;
    RegisterClassExA(&window_class);
    return CreateWindowExA(ex_style, class_name, class_name, style, 0, 0, width, height, nullptr,
                           nullptr, window_class.hInstance, nullptr);
}

D3DPRESENT_PARAMETERS PresentParameters(HWND window, UINT interval) {
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 800;
    params.BackBufferHeight = 600;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.PresentationInterval = interval;
    return params;
}

IDirect3DDevice9* CreateQuadDevice(IDirect3D9* direct3d, HWND window) {
    D3DPRESENT_PARAMETERS params = PresentParameters(window, D3DPRESENT_INTERVAL_IMMEDIATE);
    IDirect3DDevice9* device = nullptr;
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device)))
        return nullptr;
    if (FAILED(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1))) {
        device->Release();
        return nullptr;
    }
    return device;
}

void DrawPixelQuad(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, int columns, int rows,
                   float z) {
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const float right = columns - 0.5f;
    const float bottom = rows - 0.5f;
    const Vertex quad[] = {{-0.5f, -0.5f, z, 1, 0, 0},
                           {right, -0.5f, z, 1, 1, 0},
                           {-0.5f, bottom, z, 1, 0, 1},
                           {right, bottom, z, 1, 1, 1}};
    ASSERT_EQ(device->SetPixelShader(shader), S_OK);
    ASSERT_EQ(device->BeginScene(), S_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), S_OK);
    ASSERT_EQ(device->EndScene(), S_OK);
}

}  // namespace fixture
