// Initial values of globals (cbuffer members included) that name another
// variable: the Windows compiler takes only literal expressions there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/source_scan.h"

namespace stand_in {

std::optional<Diagnostic> FindNonLiteralGlobalInitializer(const std::string& path,
                                                          const std::vector<SourceToken>& tokens);

}  // namespace stand_in
