#include "win32/screen_saver.h"

#include <algorithm>

#include "win32/window_manager_state.h"
#include "win32/x11_blanking.h"
#include "win32/x11_connection.h"

namespace stand_in::win32 {

namespace {

using Clock = std::chrono::steady_clock;

// The server's timers restarted when we last kept the screen awake, even if
// its idle count did not.
uint32_t EffectiveIdle(uint32_t server_idle_ms, const BlankingWatch& watch) {
    if (!watch.last_kept_awake) return server_idle_ms;
    auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                       *watch.last_kept_awake);
    return std::min<uint32_t>(server_idle_ms, uint32_t(since.count()));
}

// Asks the window; true when it let default processing run.
bool AskWindow(HWND window, WPARAM command, LPARAM argument) {
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        State().blanking.default_processing_ran = false;
    }
    SendMessageA(window, WM_SYSCOMMAND, command, argument);
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().blanking.default_processing_ran;
}

void KeepScreenOnAndRemember(bool monitor_on) {
    WindowManagerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (X11Connection* connection = LiveConnectionLocked()) {
        KeepScreenOn(*connection, monitor_on);
        state.blanking.last_kept_awake = Clock::now();
    }
}

// Sends one notice if it is due; returns whether the screen was kept on.
bool NoticeIfDue(HWND window, BlankingNotice BlankingWatch::*notice, uint32_t timeout_ms,
                 uint32_t idle_ms, WPARAM command, LPARAM argument, bool monitor_on) {
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        BlankingNotice& progress = State().blanking.*notice;
        if (!ShouldNoticeBlanking(timeout_ms, idle_ms, progress.idle_at_last_notice)) return false;
        progress.idle_at_last_notice = idle_ms;
    }
    if (AskWindow(window, command, argument)) return false;
    KeepScreenOnAndRemember(monitor_on);
    // Kept on, the wait for blanking starts over: when it comes due again the
    // window is asked again, as on Windows.
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    (State().blanking.*notice).idle_at_last_notice.reset();
    return true;
}

}  // namespace

void WatchScreenBlanking() {
    HWND window = nullptr;
    BlankingTimes times;
    {
        WindowManagerState& state = State();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        X11Connection* connection = LiveConnectionLocked();
        if (!connection || !connection->has_screen_saver_info() || !state.focused) return;
        Clock::time_point now = Clock::now();
        if (state.blanking.last_check && now - *state.blanking.last_check < kBlankingCheckInterval)
            return;
        state.blanking.last_check = now;
        window = state.focused;
        times = ReadBlankingTimes(*connection);
        times.idle_ms = EffectiveIdle(times.idle_ms, state.blanking);
    }
    const LPARAM kMonitorPowerOff = 2;
    if (NoticeIfDue(window, &BlankingWatch::screen_saver, times.screen_saver_ms, times.idle_ms,
                    SC_SCREENSAVE, 0, times.monitor_on))
        return;
    NoticeIfDue(window, &BlankingWatch::monitor_power, times.monitor_power_ms, times.idle_ms,
                SC_MONITORPOWER, kMonitorPowerOff, times.monitor_on);
}

}  // namespace stand_in::win32
