// ps_3_0 constant-register placement for the "$Global" uniform block.
#pragma once

#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/hlsl_front_end.h"
#include "d3dx9/spirv_module.h"
#include "shader_blob.h"

namespace stand_in {

constexpr uint32_t kFloatConstantRegisters = 224;  // ps_3_0

struct ConstantPlacement {
    std::vector<ConstantBinding> bindings;  // one per used global held in float registers
    std::vector<Diagnostic> diagnostics;
};

// Places the used globals the way the Windows compiler does (register(cN)
// honoured and reserving the whole variable; the rest by used size, largest
// first, ties in declaration order, lowest free run) and lays the block out
// one register per 16-byte slot, in declaration order, so the host's
// register file maps onto it. `globals` are the block's members in order.
ConstantPlacement PlaceConstantRegisters(const std::vector<GlobalDeclaration>& globals,
                                         SpirvModule* module);

}  // namespace stand_in
