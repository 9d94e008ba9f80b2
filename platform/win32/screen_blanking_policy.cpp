#include "win32/screen_blanking_policy.h"

namespace stand_in::win32 {

bool ShouldNoticeBlanking(uint32_t timeout_ms, uint32_t idle_ms,
                          std::optional<uint32_t> idle_at_last_notice) {
    if (timeout_ms == 0) return false;
    if (uint64_t(idle_ms) + kBlankingNoticeMs < timeout_ms) return false;
    // Asked already in this idle stretch: the answer stands until new input.
    return !(idle_at_last_notice && *idle_at_last_notice <= idle_ms);
}

}  // namespace stand_in::win32
