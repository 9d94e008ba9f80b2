// Memory for the syntax tree's nodes, owned by the translation unit they
// make up: one allocation per block of nodes instead of one per node. The
// nodes are still destroyed one by one (they own strings and vectors), by
// NodeDelete; their memory goes back all at once with the arena.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace hlsl {

// Whether a node's memory is a NodeArena's: set by NodeArena::Make alone.
// Copying or moving a node into another leaves the other's flag as it was.
class ArenaFlag {
public:
    ArenaFlag() = default;
    ArenaFlag(const ArenaFlag&) {}
    ArenaFlag& operator=(const ArenaFlag&) { return *this; }
    bool set() const { return set_; }

private:
    friend class NodeArena;
    bool set_ = false;
};

class NodeArena {
public:
    // A T built in the arena and marked as such; the caller owns the object
    // through NodeDelete, the arena its memory.
    template <typename T>
    T* Make() {
        T* node = new (Allocate(sizeof(T), alignof(T))) T();
        node->in_arena.set_ = true;
        return node;
    }

private:
    // Inline, as it runs for every node; a new block only now and then.
    void* Allocate(size_t size, size_t alignment) {
        if (!blocks_.empty()) {
            Block& block = blocks_.back();
            const size_t start = (block.used + alignment - 1) / alignment * alignment;
            if (start + size <= block.size) {
                block.used = start + size;
                return block.memory.get() + start;
            }
        }
        return AllocateInNewBlock(size);
    }
    void* AllocateInNewBlock(size_t size);

    struct Block {
        std::unique_ptr<std::byte[]> memory;
        size_t size = 0;
        size_t used = 0;
    };
    std::vector<Block> blocks_;  // the last one is being filled
};

// Deletes a node made by new (std::make_unique, the clones of ast_clone.h),
// only destroys one made in a NodeArena.
struct NodeDelete {
    NodeDelete() = default;
    template <typename T>
    NodeDelete(std::default_delete<T>) {}  // implicit, to take over std::make_unique results

    template <typename T>
    void operator()(T* node) const {
        if (node->in_arena.set()) {
            node->~T();
        } else {
            delete node;
        }
    }
};

template <typename T>
using NodePtr = std::unique_ptr<T, NodeDelete>;

}  // namespace hlsl
