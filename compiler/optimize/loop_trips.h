// How many times a loop runs, where that shows in its shape; the loop-shapes pass uses it to
// tell the loops that run many times per pixel from those that run a few.
#pragma once

#include <cstdint>
#include <vector>

#include "ir/ir.h"

namespace hlsl::optimize {

// The trips of the loop at `outer[loop_at]`, below 1024, when it counts an int or
// uint from a constant by a constant to a constant, as `for (int i = a; i < b; i += c)` lowers,
// and writes its counter nowhere else; 0 when its shape does not tell. The count is exact
// (32-bit wrapping, as the GPU counts). `constants` holds each constant value's definition.
uint32_t CountedTrips(const ir::Block& outer, size_t loop_at,
                      const std::vector<const ir::ConstantValue*>& constants,
                      const std::vector<ir::Variable>& variables);

}  // namespace hlsl::optimize
