// Integer matrices (int2x3, uint4x4). glslang types them as SPIR-V matrices
// of integer vectors, which neither SPIR-V nor GLSL 330 has.
#pragma once

#include "d3dx9/spirv_module.h"

namespace stand_in {

// Makes every integer matrix a float matrix holding the same whole numbers
// (ps_3_0 integers are floats, so none is lost), converting where a column
// or component goes in or out. Reads from the uniform block truncate the
// constant registers' floats as the integer conversion of a register does.
void ConvertIntegerMatrices(SpirvModule* module);

}  // namespace stand_in
