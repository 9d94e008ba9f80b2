// Memory for syntax tree nodes. A compile makes and frees thousands of small
// nodes; a free list per size makes each a few instructions instead of a
// trip through the general allocator. Each thread has its own lists, and
// memory taken for them is kept for the thread's later nodes, never given
// back: a tree is built and freed within one compile, on one thread (a node
// freed on another thread would only join that thread's lists).
#pragma once

#include <cstddef>

namespace hlsl {

namespace node_pool {

void* Allocate(size_t size);
void Free(void* node, size_t size);

}  // namespace node_pool

// A base that makes `new` and `delete` of a node class use the pool; with a
// virtual destructor, deleting through the base frees the right size.
struct PooledNode {
    static void* operator new(size_t size) { return node_pool::Allocate(size); }
    static void operator delete(void* node, size_t size) { node_pool::Free(node, size); }
};

}  // namespace hlsl
