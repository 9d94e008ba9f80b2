// The values of numeric literal tokens.
#pragma once

#include <string>

#include "preprocess/token.h"
#include "syntax/ast.h"

namespace hlsl::syntax {

// Sets the kind and value of `literal` from an int or float literal token;
// false with the message to report when it has no usable value.
bool ReadNumber(const Token& token, LiteralExpr* literal, std::string* problem);

}  // namespace hlsl::syntax
