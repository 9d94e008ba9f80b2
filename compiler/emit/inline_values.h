// Which values the GLSL writes as an expression at their one reader instead
// of a temporary of their own: the shader text shrinks to what a person would
// write, and so does the driver's work on it.
#pragma once

#include <vector>

#include "ir/ir.h"

namespace hlsl::emit {

// Per value: its instruction when it is written inline, else nullptr. A value
// is inlined when it is read once, in the block that defines it, and moving it
// there cannot change what it reads: pure arithmetic, constructs, conversions,
// uniform and input reads, intrinsics without derivatives, and loads with no
// store or control flow between them and the reader. Texture lookups and
// derivatives stay where the shader wrote them.
std::vector<const ir::Instruction*> FindInlineValues(const ir::Program& program);

}  // namespace hlsl::emit
