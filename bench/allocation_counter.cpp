#include "allocation_counter.h"

#include <link.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

struct CodeRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    bool Holds(uintptr_t address) const { return address >= begin && address < end; }
};

// Plain storage only: these run before and during static initialisation.
std::atomic<uint64_t> all_threads{0};
thread_local uint64_t this_thread = 0;
thread_local uint64_t this_thread_own = 0;
CodeRange own_code[2];

void Count(const void* caller) {
    all_threads.fetch_add(1, std::memory_order_relaxed);
    ++this_thread;
    const auto address = reinterpret_cast<uintptr_t>(caller);
    if (own_code[0].Holds(address) || own_code[1].Holds(address)) ++this_thread_own;
}

// The span of a module's executable segments.
CodeRange ExecutableSpan(const dl_phdr_info* module) {
    CodeRange range;
    for (int i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = module->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const uintptr_t begin = module->dlpi_addr + segment.p_vaddr;
        const uintptr_t end = begin + segment.p_memsz;
        range.begin = range.begin ? std::min(range.begin, begin) : begin;
        range.end = std::max(range.end, end);
    }
    return range;
}

int NoteOwnModule(dl_phdr_info* module, size_t, void*) {
    const bool executable = module->dlpi_name[0] == '\0';
    if (executable)
        own_code[0] = ExecutableSpan(module);
    else if (std::strstr(module->dlpi_name, "libstdc++"))
        own_code[1] = ExecutableSpan(module);
    return 0;
}

}  // namespace

namespace bench {

void LocateOwnCode() { dl_iterate_phdr(NoteOwnModule, nullptr); }

AllocationCounts CountAllocations() {
    return {all_threads.load(std::memory_order_relaxed), this_thread, this_thread_own};
}

}  // namespace bench

// libstdc++'s operator new allocates through malloc, so new is counted too.
extern "C" {

void* malloc(size_t size) {
    Count(__builtin_return_address(0));
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    Count(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    Count(__builtin_return_address(0));
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
    Count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Count(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
    Count(__builtin_return_address(0));
    void* made = __libc_memalign(alignment, size);
    if (!made) return ENOMEM;
    *block = made;
    return 0;
}

}  // extern "C"
