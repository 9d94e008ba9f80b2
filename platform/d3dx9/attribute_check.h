// [attributes] the Windows compiler rejects and glslang ignores: one given
// twice, [loop] or [fastopt] with [unroll], and any on a variable.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/source_scan.h"

namespace stand_in {

std::optional<Diagnostic> FindMisusedAttribute(const std::string& path,
                                               const std::vector<SourceToken>& tokens);

}  // namespace stand_in
