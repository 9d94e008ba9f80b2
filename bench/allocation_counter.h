// Counts heap allocations of the whole process: the bench binary replaces
// malloc and its siblings with counting forwarders to glibc's allocator, so
// the host, the layer, libstdc++ and the GL driver are all seen. Each is told
// apart by who called the allocator: code of the bench binary itself (the
// host and the layer are linked in statically) or the C++ runtime's
// operator new, against everything else (the GL driver, EGL, libc).
#pragma once

#include <cstdint>

namespace bench {

struct AllocationCounts {
    uint64_t all_threads = 0;
    uint64_t this_thread = 0;      // the thread that drives the frames
    uint64_t this_thread_own = 0;  // of those, by the host, the layer or operator new
};

// Finds the bench binary's and the C++ runtime's code; before counting.
void LocateOwnCode();
AllocationCounts CountAllocations();

}  // namespace bench
