// HLSL's one-row and one-column matrices (float1x4, float4x1, float1x1):
// glslang parses their names but cannot build a value of them. Where a file
// uses them only in ways a vector of the same components behaves alike in,
// they are renamed to that vector type.
#pragma once

#include <string>
#include <vector>

#include "d3dx9/source_scan.h"

namespace stand_in {

struct TypeRename {
    size_t token;             // index into the scanned tokens
    std::string replacement;  // as long as the token it replaces
};

// Empty unless every use in the file is one where the vector is exact.
std::vector<TypeRename> ThinMatricesAsVectors(const std::vector<SourceToken>& tokens);

}  // namespace stand_in
