// Reads of multi-component matrix swizzles (m._21_31, m._m00_m11). glslang's
// HLSL front end keeps them as a node its SPIR-V generator cannot translate
// (it emits a stray constant instead); writes it already splits up itself.
#pragma once

#include <optional>

#include <glslang/Include/Common.h>

namespace glslang {
class TIntermediate;
}

namespace stand_in {

struct RefusedSwizzle {
    glslang::TSourceLoc where;
    bool as_out_argument = false;  // otherwise: of a computed matrix
};

// Rewrites every read into a vector built from the single components. Returns
// where one cannot be rewritten exactly: a swizzle of a computed matrix (it
// would be computed once per component) or one passed as an out argument.
std::optional<RefusedSwizzle> RewriteMatrixSwizzleReads(glslang::TIntermediate* ast);

}  // namespace stand_in
