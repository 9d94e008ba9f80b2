// A uniform block of a SPIR-V module seen in 16-byte constant registers: how
// many each member declares, how many the code reads, and re-laying the block
// so that each member starts on a register.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "d3dx9/spirv_module.h"

namespace stand_in {

struct BlockMemberRegisters {
    uint32_t declared = 0;  // the whole member
    uint32_t used = 0;      // up to the highest register read (all of it when indexed dynamically)
};

// Per member, in member order; nullopt when the module has no such block.
std::optional<std::vector<BlockMemberRegisters>> MeasureUniformBlock(const SpirvModule& module,
                                                                    const std::string& block_name);

// Rewrites the block's Offset, ArrayStride and MatrixStride decorations so that
// members follow in declaration order, each starting at a 16-byte boundary and
// taking its whole declared size in registers; std140-valid. Returns each
// member's new byte offset.
std::vector<uint32_t> LayOutInRegisters(SpirvModule* module, const std::string& block_name);

}  // namespace stand_in
