/*
 * Makes malloc serve blocks under 16 MiB from the heap and trim it only when more than 64 MiB lies
 * free at its top.
 */
#include "compile_service/compile_heap.h"

#include <malloc.h>

namespace stand_in::compile_service {

void KeepHeapBetweenCompiles() {
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace stand_in::compile_service
