// Every operator of a constant expression, and how it computes as the Windows
// compiler folds it for ps_2_0..ps_3_0, in one table (constant_operators.cpp).
#pragma once

#include <optional>

#include "semantic/types.h"
#include "syntax/ast.h"

namespace hlsl::semantic {

// `a op b` on operands already of `kind` (ints and uints as their 32-bit
// values); nothing when it does not fold. The caller brings the result to the
// result's kind (Windows saturates an int sum or product, wraps a uint one).
std::optional<double> FoldBinary(BinaryOp op, double a, double b, ScalarKind kind);

// `op x` likewise; the result still to be brought to its kind.
std::optional<double> FoldUnary(UnaryOp op, double x, ScalarKind kind);

// The operators that ps_3_0 has only for constants: their values fold, and a
// use on anything else is refused.
bool IsBitwise(BinaryOp op);

}  // namespace hlsl::semantic
