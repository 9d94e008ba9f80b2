// Asks the focused window before the screen saver starts or the monitor
// powers down, and keeps the screen on when the window says no.
#pragma once

namespace stand_in::win32 {

// Called by PeekMessageA; sends WM_SYSCOMMAND, so never with the state locked.
void WatchScreenBlanking();

}  // namespace stand_in::win32
