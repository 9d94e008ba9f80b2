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

// fxhost-key's requests: WM_COPYDATA whose dwData is CONTROL_REQUEST_TAG and
// whose bytes are the request ("pause", "seek +2", "shot FILE.png", ...),
// wParam the window that takes the answer. Each is answered with one line,
// dwData 1 when it was done and 0 when it was refused.
enum { CONTROL_REQUEST_TAG = 0x4B584646 };
LRESULT HandleControlRequest(HWND window, HWND answer_to, const COPYDATASTRUCT* request);
void AnswerControlRequest(HWND window, HWND answer_to, bool done, const char* line);
