// The passes of the table in passes.cpp, each a Pass::run: it reads or rewrites the
// program and reports what it finds wrong; the result matters only to a pass that repeats.
#pragma once

#include "diagnostics.h"
#include "ir/ir.h"

namespace hlsl::optimize {

// Instructions whose operands are all constants become constants; selects on
// a constant condition, identity swizzles and no-op converts become their
// operand; a load of a local whose components were stored earlier on every
// path becomes the stored value (or the constant: zero for a never-written local).
// True when anything changed.
bool FoldAndForward(ir::Program* program, Diagnostics* diagnostics);

// Settles branches on constant conditions and drops code after a
// break/continue/return, then removes unread values, stores no one reads, and
// ifs and loops whose work no one reads, until none is left. True when
// control flow changed: only then can folding find more.
bool RemoveDeadCode(ir::Program* program, Diagnostics* diagnostics);

// Errors for what is left dividing a uint by a constant zero, as Windows refuses it.
bool ReportConstantDivisions(ir::Program* program, Diagnostics* diagnostics);

// An [unroll] loop without a count that plainly runs 1024 times or more is an
// error: Windows stops unrolling there.
bool CheckUnrollLimits(ir::Program* program, Diagnostics* diagnostics);

// Marks Uniform::used/used_registers, Sampler::used and Input::used from what
// the program still reads.
bool MarkUsage(ir::Program* program, Diagnostics* diagnostics);

// Each sampler's dimension (each element's, where they differ) from the
// lookups that are left; an element sampled in two dimensions is an error.
bool DecideSamplerDims(ir::Program* program, Diagnostics* diagnostics);

// Constant and sampler registers for what is used, as Windows places them;
// ps_3_0's limits (224 float registers, 16 samplers, 10 inputs, 4 colours).
bool PlaceResources(ir::Program* program, Diagnostics* diagnostics);

// Each loop's LoopNode::counted_trips and hides_count, for the emitter (loop_shapes.cpp
// says how it decides).
bool FindLoopShapes(ir::Program* program, Diagnostics* diagnostics);

}  // namespace hlsl::optimize
