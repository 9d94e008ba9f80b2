// The multimedia timer: milliseconds since an arbitrary start, wrapping at 2^32.
#include <atomic>
#include <ctime>

#include "stand_in_testing.h"

namespace {

uint32_t MonotonicMilliseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

std::atomic<uint32_t (*)()> time_source{MonotonicMilliseconds};

}  // namespace

DWORD WINAPI timeGetTime(void) { return time_source.load()(); }

namespace stand_in::testing {

void SetTimeSource(uint32_t (*now_ms)()) { time_source = now_ms ? now_ms : MonotonicMilliseconds; }

}  // namespace stand_in::testing
