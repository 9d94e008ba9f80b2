// Deep copies of written types and expressions, sema fields included: each
// declarator of `float2 a, b;` gets its own TypeSyntax, and a default argument
// can be placed at each call that leaves it out.
#pragma once

#include "syntax/ast.h"

namespace hlsl {

TypeSyntax CloneTypeSyntax(const TypeSyntax& type);
ExprPtr CloneExpr(const Expr& expr);

}  // namespace hlsl
