// The steps of Optimize(): folding and dead-code removal, repeated while dead
// code removal settles a branch (which may give folding more to do).
#pragma once

#include <vector>

#include "diagnostics.h"
#include "ir/ir.h"

namespace hlsl::optimize {

// Instructions whose operands are all constants become constants; selects on
// a constant condition, identity swizzles and no-op converts become their
// operand; a load of a local whose components were stored earlier on every
// path becomes the stored value (or the constant: zero for a never-written local).
bool FoldAndForward(ir::Program* program);

// Settles branches on constant conditions and drops code after a
// break/continue/return, then removes unread values, stores no one reads, and
// ifs and loops whose work no one reads, until none is left. True when
// control flow changed: only then can folding find more.
bool RemoveDeadCode(ir::Program* program);

// Errors for what is left dividing a uint by a constant zero, as Windows refuses it.
void ReportConstantDivisions(const ir::Program& program, Diagnostics* diagnostics);

// An [unroll] loop without a count that plainly runs 1024 times or more is an
// error: Windows stops unrolling there.
void CheckUnrollLimits(const ir::Program& program, Diagnostics* diagnostics);

// Marks Uniform::used/used_registers, Sampler::used and Input::used from what
// the program still reads.
void MarkUsage(ir::Program* program);

// Each sampler's dimension (each element's, where they differ) from the
// lookups that are left; an element sampled in two dimensions is an error.
void DecideSamplerDims(ir::Program* program, Diagnostics* diagnostics);

}  // namespace hlsl::optimize
