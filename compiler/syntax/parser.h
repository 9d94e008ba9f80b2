// Stage 2: the token stream to a syntax tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "diagnostics.h"
#include "preprocess/token.h"
#include "syntax/ast.h"

namespace hlsl {

// Limits on what the parser accepts, so that hostile input cannot exhaust the
// stack of any pass that recurses over the tree.
constexpr size_t kMaxNestingDepth = 256;         // brackets, blocks, statements, prefixes
constexpr size_t kMaxStatementTokens = 16384;    // tokens without ';', ',', '{' or '}'
constexpr size_t kMaxWordLength = 1024;          // a name or a number
constexpr uint32_t kMaxExpressionHeight = 4096;  // long operator chains: a+b+c+...

// Syntax errors at the token where parsing stopped; the tree holds what was
// read. Only the first error is reported.
TranslationUnit Parse(const std::vector<Token>& tokens, Diagnostics* diagnostics);

}  // namespace hlsl
