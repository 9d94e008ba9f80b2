// Direct3DCreate9 and the Direct3D object: picks the GL context for the
// device's window and checks the presentation parameters.
#include <memory>
#include <string>

#include "d3d9/d3d9_errors.h"
#include "d3d9/device.h"
#include "d3d9/layer_state.h"
#include "d3d9/ref_counted.h"
#include "win32/window_native.h"

namespace stand_in::d3d9 {

namespace {

constexpr DWORD kSoftwareVertexProcessing = 0x20;
constexpr DWORD kMixedVertexProcessing = 0x80;

bool ExactlyOneVertexProcessing(DWORD behavior) {
    const DWORD modes = behavior & (kSoftwareVertexProcessing | kMixedVertexProcessing |
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING);
    return modes != 0 && (modes & (modes - 1)) == 0;
}

bool SwapInterval(UINT presentation_interval, int* interval) {
    switch (presentation_interval) {
        case D3DPRESENT_INTERVAL_DEFAULT:
        case D3DPRESENT_INTERVAL_ONE: *interval = 1; return true;
        case D3DPRESENT_INTERVAL_IMMEDIATE: *interval = 0; return true;
        default: return false;
    }
}

HRESULT CheckParameters(const D3DPRESENT_PARAMETERS& params, DeviceSettings* settings) {
    if (params.BackBufferFormat != D3DFMT_A8R8G8B8 && params.BackBufferFormat != D3DFMT_X8R8G8B8 &&
        params.BackBufferFormat != D3DFMT_UNKNOWN)
        return InvalidCall(Message::kCreateDeviceBackBufferFormat);
    if (params.BackBufferCount > 1) return InvalidCall(Message::kCreateDeviceBackBufferCount);
    if (params.MultiSampleType != D3DMULTISAMPLE_NONE)
        return InvalidCall(Message::kCreateDeviceMultisampling);
    if (params.EnableAutoDepthStencil && params.AutoDepthStencilFormat != D3DFMT_D24S8)
        return InvalidCall(Message::kCreateDeviceDepthStencilFormat);
    if (!SwapInterval(params.PresentationInterval, &settings->swap_interval))
        return InvalidCall(Message::kCreateDevicePresentationInterval);
    settings->back_buffer_width = params.BackBufferWidth;
    settings->back_buffer_height = params.BackBufferHeight;
    settings->auto_depth_stencil = params.EnableAutoDepthStencil != FALSE;
    return S_OK;
}

class Direct3D9 final : public RefCounted<IDirect3D9> {
public:
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;
};

HRESULT Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior,
                                D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    if (!device) return InvalidCall(Message::kCreateDeviceNullOutput);
    *device = nullptr;
    if (!params) return InvalidCall(Message::kCreateDeviceNullParameters);
    if (adapter != D3DADAPTER_DEFAULT) return InvalidCall(Message::kCreateDeviceAdapter);
    if (!ExactlyOneVertexProcessing(behavior))
        return InvalidCall(Message::kCreateDeviceVertexProcessing);
    if (type != D3DDEVTYPE_HAL) {
        Report(Message::kCreateDeviceType);
        return D3DERR_NOTAVAILABLE;
    }
    const HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus_window;
    if (!window || !win32::IsWindowAlive(window)) return InvalidCall(Message::kCreateDeviceWindow);
    DeviceSettings settings{};
    if (const HRESULT checked = CheckParameters(*params, &settings); FAILED(checked))
        return checked;

    Display* display = nullptr;
    unsigned long xid = 0;
    std::unique_ptr<GlContext> context;
    std::string problem = "the window is neither an X window nor a headless one";
    const bool on_x11 = win32::GetX11Window(window, &display, &xid);
    if (on_x11)
        context = CreateGlxContext(window, &problem);
    else if (win32::IsHeadlessWindow(window))
        context = CreateEglContext(&problem);
    // Making a context may have made it current in place of another device's.
    Layer().current_owner = nullptr;
    if (!context) {
        Report(Message::kCreateDeviceNoContext, problem);
        return D3DERR_NOTAVAILABLE;
    }
    int drawable_width = 0;
    int drawable_height = 0;
    context->DrawableSize(&drawable_width, &drawable_height);
    // Windowed devices with a zero size take the client area's.
    if (settings.back_buffer_width == 0) settings.back_buffer_width = drawable_width;
    if (settings.back_buffer_height == 0) settings.back_buffer_height = drawable_height;

    Device* made = Device::Create(this, std::move(context), !on_x11, settings);
    if (!made) return D3DERR_NOTAVAILABLE;
    *device = made;
    return S_OK;
}

IDirect3D9* CreateDirect3D(UINT sdk_version) {
    if (sdk_version != D3D_SDK_VERSION) return nullptr;
    return new Direct3D9();
}

}  // namespace
}  // namespace stand_in::d3d9

IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
    using stand_in::d3d9::Layer;
    if (Layer().factory) return Layer().factory(SDKVersion);
    return stand_in::d3d9::CreateDirect3D(SDKVersion);
}
