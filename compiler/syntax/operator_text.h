// Operators: as the shader writes them (for messages and tree dumps), and
// the arithmetic a compound assignment does.
#pragma once

#include "syntax/ast.h"

namespace hlsl {

const char* BinaryOperatorText(BinaryOp op);

// kAdd for kAddAssign, ... kMod for kModAssign; any other operator as it is.
BinaryOp ArithmeticOf(BinaryOp op);

}  // namespace hlsl
