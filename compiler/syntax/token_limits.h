// Limits checked over the whole token stream before parsing: brackets nested
// too deep, a statement too long, a name too long. The first of these kinds,
// in that order, is the one reported, wherever it stands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "preprocess/token.h"

namespace hlsl::parsing {

struct LimitBreach {
    SourceLocation where;
    std::string text;
};

std::optional<LimitBreach> FindLimitBreach(const std::vector<Token>& tokens);

}  // namespace hlsl::parsing
