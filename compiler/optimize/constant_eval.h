// What an instruction computes when all its operands are constants, with the
// float32 arithmetic the GPU uses: only what comes out the same there is folded.
#pragma once

#include <optional>
#include <vector>

#include "ir/ir.h"

namespace hlsl::optimize {

// The constant `instruction` yields as a value of `result`, given its operands'
// constants in order; nullopt when the result depends on the GPU (or is not
// a pure function of the operands).
std::optional<ir::ConstantValue> Evaluate(const ir::Instruction& instruction, ir::Type result,
                                          const std::vector<const ir::ConstantValue*>& operands);

// One component converted between scalar kinds as the shader converts it
// (float to int truncates; NaN reads 0; out-of-range values saturate).
uint32_t ConvertComponent(uint32_t bits, ir::Scalar from, ir::Scalar to);

}  // namespace hlsl::optimize
