#include "syntax/node_pool.h"

#include <new>

namespace hlsl::node_pool {

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kLargestPooled = 256;  // larger nodes go to the general allocator
constexpr size_t kBlockBytes = 32 * 1024;

struct FreeNode {
    FreeNode* next;
};

// Blocks are chained through their first bytes so that they stay reachable.
struct Block {
    Block* previous;
};

struct Lists {
    FreeNode* free[kLargestPooled / kGranule] = {};
    Block* block = nullptr;
    char* next = nullptr;  // unused room in `block`
    char* end = nullptr;
};

thread_local Lists lists;

size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule - 1; }

void* Carve(size_t bytes) {
    if (static_cast<size_t>(lists.end - lists.next) < bytes) {
        char* memory = static_cast<char*>(::operator new(kBlockBytes));
        lists.block = new (memory) Block{lists.block};
        lists.next = memory + kGranule;
        lists.end = memory + kBlockBytes;
    }
    void* node = lists.next;
    lists.next += bytes;
    return node;
}

}  // namespace

void* Allocate(size_t size) {
    if (size > kLargestPooled) return ::operator new(size);
    FreeNode*& head = lists.free[ClassOf(size)];
    if (head == nullptr) return Carve((ClassOf(size) + 1) * kGranule);
    FreeNode* node = head;
    head = node->next;
    return node;
}

void Free(void* node, size_t size) {
    if (node == nullptr) return;
    if (size > kLargestPooled) {
        ::operator delete(node);
        return;
    }
    FreeNode*& head = lists.free[ClassOf(size)];
    head = new (node) FreeNode{head};
}

}  // namespace hlsl::node_pool
