// The X server's screen saver and monitor power timers. Kept apart from the
// Win32 names: the DPMS header brings its own BOOL.
#pragma once

#include <cstdint>

#include "win32/x11_connection.h"

namespace stand_in::win32 {

struct BlankingTimes {
    uint32_t idle_ms = 0;
    uint32_t screen_saver_ms = 0;   // 0: off
    uint32_t monitor_power_ms = 0;  // 0: off
    bool monitor_on = true;
};

BlankingTimes ReadBlankingTimes(X11Connection& connection);
// Restarts the idle timers and wakes the monitor if it already dimmed.
void KeepScreenOn(X11Connection& connection, bool monitor_on);

}  // namespace stand_in::win32
