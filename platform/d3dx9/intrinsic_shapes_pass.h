// Intrinsics glslang emits on shapes GLSL has no overload for: any, all and
// determinant of a scalar, and component-wise functions of matrices.
#pragma once

#include "d3dx9/spirv_module.h"

namespace stand_in {

void RewriteIntrinsicShapes(SpirvModule* module);

}  // namespace stand_in
