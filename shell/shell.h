// The application shell: start-up, the main loop, shut-down and the window's
// message policy.
#pragma once

#include "frame_size.h"
#include "host_platform.h"

struct ShellState {
    HWND window;
    IDirect3D9* direct3d;
    IDirect3DDevice9* device;
};

extern ShellState Shell;
extern D3DPRESENT_PARAMETERS PresentSettings;
extern WNDCLASSEXA WindowClass;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
