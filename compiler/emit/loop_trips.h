// How many times a loop runs, where that shows in its shape; the emitter uses it to tell the
// loops that run many times per pixel from those that run a few.
#pragma once

#include <cstdint>
#include <vector>

#include "ir/ir.h"

namespace hlsl::glsl {

// Past this many trips, "many" is all the emitter needs to know.
constexpr uint32_t kMaxCountedTrips = 64;

// The trips of the loop, up to kMaxCountedTrips, at `outer[loop_at]` when it counts an int or uint from a constant by a
// constant to a constant, as `for (int i = a; i < b; i += c)` lowers; 0 when its shape does not
// tell. `constants` holds each constant value's definition.
uint32_t CountedTrips(const ir::Block& outer, size_t loop_at,
                      const std::vector<const ir::ConstantValue*>& constants);

}  // namespace hlsl::glsl
