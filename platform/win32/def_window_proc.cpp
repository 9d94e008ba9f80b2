// What Windows does with a message the window procedure passes on.
#include <atomic>

#include "stand_in_testing.h"
#include "win32/ime.h"
#include "win32/window_manager_state.h"

using namespace stand_in::win32;

namespace {

using DefaultProcessingObserver = void (*)(HWND, UINT, WPARAM, LPARAM);
std::atomic<DefaultProcessingObserver> default_processing_observer{nullptr};

}  // namespace

namespace stand_in::testing {

void SetDefaultProcessingObserver(void (*observer)(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam)) {
    default_processing_observer = observer;
}

}  // namespace stand_in::testing

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (DefaultProcessingObserver observer = default_processing_observer.load())
        observer(hWnd, Msg, wParam, lParam);
    switch (Msg) {
        case WM_CLOSE: DestroyWindow(hWnd); return 0;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessageA(hWnd, WM_CLOSE, 0, 0); return 0;
                case SC_SCREENSAVE:
                case SC_MONITORPOWER: {
                    // The screen may blank: the screen saver watch leaves it alone.
                    std::lock_guard<std::recursive_mutex> lock(State().mutex);
                    State().blanking.default_processing_ran = true;
                    return 0;
                }
            }
            return 0;
        case WM_IME_SETCONTEXT: {
            std::lock_guard<std::recursive_mutex> lock(State().mutex);
            ApplyImeContext(hWnd, wParam != 0, uint32_t(lParam));
            return 0;
        }
    }
    return 0;
}
