// row_major and column_major where the Windows compiler rejects them: on a
// type that is not a matrix, twice, or against a typedef's own majority.
// glslang accepts all three.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/source_scan.h"

namespace stand_in {

std::optional<Diagnostic> FindMisplacedMajority(const std::string& path,
                                                const std::vector<SourceToken>& tokens);

}  // namespace stand_in
