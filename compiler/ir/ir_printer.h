// A stable text form of the intermediate form, one instruction per line and
// nested blocks indented, for tests and debugging:
//
//   uniform u0 'time' f32 regs=1 c0
//   var v0 'color0' f32x4 output color0
//   %0 = const.f32 0.5
//   %1 = uniform.f32 u0.x
//   %2 = mul.f32 %1, %0
//   store v0.x %2
//   %3 = lt.bool %2, %0
//   if %3 {
//     discard
//   }
#pragma once

#include <string>

#include "ir/ir.h"

namespace hlsl::ir {

// Values print as %N numbered in the order the text defines them, so that the
// text does not depend on how ids were handed out; `value_ids` prints the
// ValueIds themselves instead (a use before its definition shows as %?N).
struct PrintOptions {
    bool value_ids = false;
};

// The uniforms, samplers, inputs, variables and flags, then the body.
std::string PrintProgram(const Program& program, PrintOptions options = {});
// Only the nodes of `block`, at indentation level `depth`.
std::string PrintBlock(const Program& program, const Block& block, int depth = 0,
                       PrintOptions options = {});
std::string PrintType(Type type);
// A float as the shortest text that reads back to the same value.
std::string PrintFloat(float value);

}  // namespace hlsl::ir
