#include "syntax/node_arena.h"

#include <algorithm>

namespace hlsl {

namespace {

// About a hundred nodes a block: few blocks for a shader, little left unused.
constexpr size_t kBlockSize = 16 * 1024;

}  // namespace

void* NodeArena::AllocateInNewBlock(size_t size) {
    // new[] aligns for any node type.
    Block block;
    block.size = std::max(kBlockSize, size);
    block.memory.reset(new std::byte[block.size]);  // left unset: nodes are built in it
    block.used = size;
    blocks_.push_back(std::move(block));
    return blocks_.back().memory.get();
}

}  // namespace hlsl
