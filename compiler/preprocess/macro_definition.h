// The tokens of a #define line (after the word define) to a Macro.
#pragma once

#include <vector>

#include "preprocess/macro_table.h"
#include "preprocess/reporter.h"

namespace hlsl {

// False after reporting what is wrong; `where` places errors about the line as
// a whole (a missing name).
bool ParseMacroDefinition(const std::vector<PpToken>& line, SourceLocation where,
                          Reporter* reporter, Macro* macro);

}  // namespace hlsl
