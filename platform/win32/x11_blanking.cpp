#include "win32/x11_blanking.h"

#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <initializer_list>

namespace stand_in::win32 {

namespace {

uint32_t EarliestNonZero(std::initializer_list<uint32_t> values) {
    uint32_t earliest = 0;
    for (uint32_t value : values) {
        if (value != 0 && (earliest == 0 || value < earliest)) earliest = value;
    }
    return earliest;
}

}  // namespace

BlankingTimes ReadBlankingTimes(X11Connection& connection) {
    Display* display = connection.display();
    BlankingTimes times;

    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(display, connection.root(), info))
            times.idle_ms = uint32_t(info->idle);
        XFree(info);
    }

    int timeout_s = 0, interval_s = 0, prefer_blanking = 0, allow_exposures = 0;
    XGetScreenSaver(display, &timeout_s, &interval_s, &prefer_blanking, &allow_exposures);
    times.screen_saver_ms = timeout_s > 0 ? uint32_t(timeout_s) * 1000u : 0;

    if (connection.has_dpms()) {
        CARD16 level = 0;
        BOOL enabled = False;
        CARD16 standby_s = 0, suspend_s = 0, off_s = 0;
        if (DPMSInfo(display, &level, &enabled) && enabled &&
            DPMSGetTimeouts(display, &standby_s, &suspend_s, &off_s)) {
            times.monitor_power_ms = EarliestNonZero({standby_s, suspend_s, off_s}) * 1000u;
            times.monitor_on = level == DPMSModeOn;
        }
    }
    return times;
}

void KeepScreenOn(X11Connection& connection, bool monitor_on) {
    Display* display = connection.display();
    XResetScreenSaver(display);
    if (connection.has_dpms() && !monitor_on) DPMSForceLevel(display, DPMSModeOn);
    XFlush(display);
}

}  // namespace stand_in::win32
