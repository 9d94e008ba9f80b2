// The steps Optimize() repeats until none changes anything; each returns
// whether it changed the program.
#pragma once

#include <vector>

#include "diagnostics.h"
#include "ir/ir.h"

namespace hlsl::opt {

// Instructions whose operands are all constants become constants; selects on
// a constant condition, identity swizzles and no-op converts become their operand.
bool FoldConstants(ir::Program* program);

// A load of a local whose components were stored earlier on every path
// becomes the stored value (or the constant, zero for a never-written local).
bool PropagateStores(ir::Program* program);

// Removes unread values, stores no one reads, branches on constant conditions,
// code after a break/continue/return, and ifs and loops whose work no one reads.
bool RemoveDeadCode(ir::Program* program);

// Errors for what is left dividing a uint by a constant zero, as Windows refuses it.
void ReportConstantDivisions(const ir::Program& program, Diagnostics* diagnostics);

// Marks Uniform::used/used_registers, Sampler::used and Input::used from what
// the program still reads.
void MarkUsage(ir::Program* program);

// The constant each value is defined as, or nullptr; pointers into `program`.
std::vector<const ir::ConstantValue*> ConstantDefinitions(const ir::Program& program);

}  // namespace hlsl::opt
