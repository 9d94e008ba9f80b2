// The steps Optimize() repeats until none changes anything; each returns
// whether it changed the program.
#pragma once

#include <vector>

#include "diagnostics.h"
#include "ir/ir.h"

namespace hlsl::opt {

// Instructions whose operands are all constants become constants; selects on
// a constant condition, identity swizzles and no-op converts become their
// operand; a load of a local whose components were stored earlier on every
// path becomes the stored value (or the constant: zero for a never-written local).
bool FoldAndForward(ir::Program* program);

// Settles branches on constant conditions and drops code after a
// break/continue/return ("restructured": folding may find more), then
// removes unread values, stores no one reads, and ifs and loops whose work
// no one reads, until none is left.
struct DeadCode {
    bool restructured = false;
    bool removed = false;
};
DeadCode RemoveDeadCode(ir::Program* program);

// Errors for what is left dividing a uint by a constant zero, as Windows refuses it.
void ReportConstantDivisions(const ir::Program& program, Diagnostics* diagnostics);

// Marks Uniform::used/used_registers, Sampler::used and Input::used from what
// the program still reads.
void MarkUsage(ir::Program* program);

}  // namespace hlsl::opt
