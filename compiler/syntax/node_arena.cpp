#include "syntax/node_arena.h"

#include <algorithm>

namespace hlsl {

namespace {

// About a hundred nodes a block: few blocks for a shader, little left unused.
constexpr size_t kBlockSize = 16 * 1024;

}  // namespace

void* NodeArena::Allocate(size_t size, size_t alignment) {
    if (!blocks_.empty()) {
        Block& block = blocks_.back();
        const size_t start = (block.used + alignment - 1) / alignment * alignment;
        if (start + size <= block.size) {
            block.used = start + size;
            return block.memory.get() + start;
        }
    }
    // new[] aligns for any node type.
    Block block;
    block.size = std::max(kBlockSize, size);
    block.memory.reset(new std::byte[block.size]);  // left unset: nodes are built in it
    block.used = size;
    blocks_.push_back(std::move(block));
    return blocks_.back().memory.get();
}

}  // namespace hlsl
