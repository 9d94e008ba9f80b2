// The register class a declaration asks for with `: register(x#)`.
#pragma once

#include <vector>

#include "d3dx9/source_scan.h"

namespace stand_in {

// 'c', 'i', 'b', 's', ... for the declaration whose name sits at (line,
// column), lower case; '\0' when it names no register.
char DeclaredRegisterClass(const std::vector<SourceToken>& tokens, int line, int column);

}  // namespace stand_in
