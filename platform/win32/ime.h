// Default processing of WM_IME_SETCONTEXT against the X input method.
#pragma once

#include "win32/window_manager_state.h"

namespace stand_in::win32 {

// Records which input-method windows the window lets be shown and, when the
// composition window is not wanted, gives it an input context that draws
// neither preedit nor status. Expects State().mutex held.
void ApplyImeContext(HWND window, bool active, uint32_t show_ui_bits);
// Expects State().mutex held and the connection alive.
void DestroyInputContext(WindowRecord& record);

}  // namespace stand_in::win32
