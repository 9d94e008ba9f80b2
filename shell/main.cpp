#include "pipeline.h"
#include "shell.h"

static void RunMainLoop() {
    bool quit = false;
    MSG message;
    for (;;) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Whatever is queued behind the quit message is never dispatched.
            if (message.message == WM_QUIT) {
                quit = true;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        RenderFrame();
        if (quit) break;
    }
}

static int ShutDown(int exit_code) {
    ReleaseShaderResources();
    if (Shell.device) {
        Shell.device->Release();
        Shell.device = nullptr;
    }
    if (Shell.direct3d) {
        Shell.direct3d->Release();
        Shell.direct3d = nullptr;
    }
    return exit_code;
}

int main(int argc, char* argv[]) {
    (void)argc;
    (void)argv;

    WindowClass.hInstance = GetModuleHandleA(nullptr);
    if (!RegisterClassExA(&WindowClass)) return 1;

    DWORD ex_style;
    DWORD style;
    if (PresentSettings.Windowed) {
        ex_style = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
    } else {
        ex_style = WS_EX_APPWINDOW;
        style = WS_POPUP;
    }

    Shell.window = CreateWindowExA(ex_style, "test", "test", style, 0, 0, FRAME_WIDTH, FRAME_HEIGHT,
                                   nullptr, nullptr, WindowClass.hInstance, nullptr);
    // A start-up failure ends the run with 1, never as a success.
    if (!Shell.window) {
        OutputDebugStringA("ERROR : Can't Create Window");
        return 1;
    }
    ShowWindow(Shell.window, SW_SHOW);
    UpdateWindow(Shell.window);
    if (!PresentSettings.Windowed) ShowCursor(FALSE);

    Shell.direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!Shell.direct3d) {
        OutputDebugStringA("ERROR : Direct3DCreate9");
        return 1;
    }

    // Only whether a device came back decides what follows, not the result code.
    Shell.direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Shell.window,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &PresentSettings,
                                 &Shell.device);
    if (!Shell.device) {
        OutputDebugStringA("ERROR : CreateDevice");
        return ShutDown(1);
    }

    LoadShaders();
    RunMainLoop();
    return ShutDown(0);
}
