// Operators as the shader writes them, for messages and tree dumps.
#pragma once

#include "syntax/ast.h"

namespace hlsl {

const char* BinaryOperatorText(BinaryOp op);

}  // namespace hlsl
