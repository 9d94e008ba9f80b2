// Stage 5: the passes over the intermediate form, in order. After them,
// "used" means what it means on Windows, and resources have their registers.
#pragma once

#include "diagnostics.h"
#include "ir/ir.h"

namespace hlsl {

// Constant folding and propagation, dead-code removal, to a fixed point;
// what folding finds wrong (a uint divided by a constant zero) is an error.
void Optimize(ir::Program* program, Diagnostics* diagnostics);

// Constant and sampler registers for what is used, as Windows places them;
// ps_3_0's limits (224 float registers, 16 samplers, 10 inputs, 4 colours).
void PlaceResources(ir::Program* program, Diagnostics* diagnostics);

}  // namespace hlsl
