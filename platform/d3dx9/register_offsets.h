// `register(c2[1 + 1])`: the Windows compiler adds a constant expression in
// brackets to the register number; glslang takes no expression there and
// drops even a literal one. Such names are folded to the register they mean.
#pragma once

#include <string>
#include <vector>

#include "d3dx9/source_scan.h"

namespace stand_in {

struct RegisterFold {
    size_t first_token;        // the register name, `c2`
    size_t last_token;         // the closing `]`
    std::string register_name;  // `c4`; never longer than the tokens it replaces
};

// Only `c` registers whose offset is an exact constant on one line.
std::vector<RegisterFold> FoldRegisterOffsets(const std::vector<SourceToken>& tokens);

}  // namespace stand_in
