// The loop-shapes pass's vocabulary, shared with the emitter that writes what it found
// (LoopNode::counted_trips and hides_count).
#pragma once

#include "ir/ir.h"

namespace hlsl::optimize {

// A break at the top level of `block`.
bool HasBreak(const ir::Block& block);

// `if (c) break;` (or its else) at a loop's top level: a test a driver counts trips from.
bool IsExitTest(const ir::Node& node);

}  // namespace hlsl::optimize
