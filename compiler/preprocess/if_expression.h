// The integer constant expression of #if and #elif, after macro expansion:
// C operators and precedence in 32-bit unsigned arithmetic, `defined`,
// unknown identifiers read as 0.
#pragma once

#include <string_view>
#include <vector>

#include "preprocess/macro_table.h"
#include "preprocess/reporter.h"

namespace hlsl {

// False after reporting the first thing wrong; `where` is the directive's place,
// `directive` its name ("#if") for messages.
bool EvaluateCondition(const std::vector<PpToken>& tokens, SourceLocation where,
                       std::string_view directive, const MacroTable& macros, Reporter* reporter,
                       bool* value);

}  // namespace hlsl
