// The heap of a process that compiles again and again (the compile worker,
// and the bench that times its compiles).
#pragma once

namespace stand_in::compile_service {

// Each compile's memory stays for the next one: given back to the system at
// the end of a compile (large blocks, the top of the heap), it would be
// faulted in again, page by page, by every compile after it.
void KeepHeapBetweenCompiles();

}  // namespace stand_in::compile_service
