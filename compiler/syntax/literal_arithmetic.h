// The value of an expression made only of numeric and bool literals with
// + - * / %, as a register offset is written: c0[1 + 1 * 2].
#pragma once

#include <optional>

#include "syntax/ast.h"

namespace hlsl::syntax {

// nullopt when the expression holds anything else, or divides by zero.
// Integers divide as integers, toward zero.
std::optional<double> EvaluateLiteralArithmetic(const Expr& expr);

}  // namespace hlsl::syntax
