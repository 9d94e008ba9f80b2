// HLSL put ahead of the main file: intrinsics whose glslang lowering gives
// other results than the Windows compiler's.
#pragma once

#include <string>

namespace stand_in {

// Definitions for the intrinsics `source` calls and does not define itself,
// followed by a #line directive so that messages keep the file's own line
// numbers; empty when nothing is needed.
std::string Dx9PreludeFor(const std::string& source);

}  // namespace stand_in
