#include "shell.h"

// Clears the composition, guideline and candidate-window show bits, so the
// input method draws none of its own windows over the picture.
static const LPARAM IME_HIDDEN_UI_MASK = 0x3FFFFFF0;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
        case WM_CLOSE: PostQuitMessage(0); return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) PostQuitMessage(0);
            break;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MONITORPOWER:
                case SC_SCREENSAVE: return 0;
            }
            break;
        case WM_IME_SETCONTEXT: lParam &= IME_HIDDEN_UI_MASK; break;
        case WM_COPYDATA: {
            const auto* request = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (request && request->dwData == CONTROL_REQUEST_TAG)
                return HandleControlRequest(window, reinterpret_cast<HWND>(wParam), request);
            break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
