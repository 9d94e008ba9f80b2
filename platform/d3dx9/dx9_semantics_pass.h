// Rewrites of glslang's SPIR-V so that ps_3_0 semantics and operators mean
// what they mean on Windows: VPOS, VFACE, a float2 SV_Position, COLORn and
// DEPTH outputs, truncating fmod and integer %, atan2 of -0, zero-initialised
// statics.
#pragma once

#include <string>
#include <vector>

#include "d3dx9/compile_messages.h"
#include "d3dx9/spirv_module.h"

namespace stand_in {

// Runs before AssignVaryingLocations, while the semantics are still in the module.
std::vector<Diagnostic> ApplyDx9Semantics(const std::string& path, SpirvModule* module);

}  // namespace stand_in
