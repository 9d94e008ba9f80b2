// D3D9 sampler registers as the Binding decorations of the SPIR-V samplers.
#pragma once

#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/hlsl_front_end.h"
#include "d3dx9/spirv_module.h"

namespace stand_in {

constexpr uint32_t kSamplerRegisters = 16;  // ps_3_0

// register(sN) is honoured; the other samplers the code reads take the lowest
// free registers in declaration order. Each Binding becomes that register.
std::vector<Diagnostic> AssignSamplerRegisters(const std::vector<SamplerDeclaration>& samplers,
                                               SpirvModule* module);

}  // namespace stand_in
