// Stage 2: the token stream to a syntax tree.
#pragma once

#include <vector>

#include "diagnostics.h"
#include "preprocess/token.h"
#include "syntax/ast.h"

namespace hlsl {

// Syntax errors at the token where parsing stopped; the tree holds what was read.
TranslationUnit Parse(const std::vector<Token>& tokens, Diagnostics* diagnostics);

}  // namespace hlsl
