// When to ask the focused window whether the screen saver may start or the
// monitor may power down, decided without the X server so it can be tested.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace stand_in::win32 {

// The window is asked this long before the screen would blank.
constexpr uint32_t kBlankingNoticeMs = 2000;
// The server's timeouts and idle time are read at most this often.
constexpr std::chrono::milliseconds kBlankingCheckInterval{1000};

// timeout_ms 0 means this kind of blanking is off. idle_at_last_notice is the
// idle time at which the window was last asked; a smaller idle time now means
// there was input since, so a new idle stretch has begun.
bool ShouldNoticeBlanking(uint32_t timeout_ms, uint32_t idle_ms,
                          std::optional<uint32_t> idle_at_last_notice);

// Progress of one kind of blanking (screen saver, monitor power).
struct BlankingNotice {
    std::optional<uint32_t> idle_at_last_notice;
};

struct BlankingWatch {
    BlankingNotice screen_saver;
    BlankingNotice monitor_power;
    std::optional<std::chrono::steady_clock::time_point> last_check;
    // When we last reset the server's idle timer ourselves.
    std::optional<std::chrono::steady_clock::time_point> last_kept_awake;
    // Set by DefWindowProcA when it processes SC_SCREENSAVE / SC_MONITORPOWER.
    bool default_processing_ran = false;
};

}  // namespace stand_in::win32
