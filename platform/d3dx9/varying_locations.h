// Pixel-shader input locations chosen from the HLSL semantics.
#pragma once

#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/spirv_module.h"

namespace stand_in {

// TEXCOORDn inputs go to location n, COLORn to kColorLocationBase + n. The
// semantic strings glslang recorded (SPV_GOOGLE_hlsl_functionality1) are then
// removed, so that the module needs no extension. Messages land on `path`.
std::vector<Diagnostic> AssignVaryingLocations(const std::string& path, SpirvModule* module);

}  // namespace stand_in
