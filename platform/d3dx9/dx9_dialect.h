// Direct3D 9 effect-file syntax glslang's HLSL parser does not take, turned
// into what it does take without moving any token of the file: texture
// declarations and sampler_state blocks, cbuffer scopes, for-loop variables
// used after the loop, one-row and one-column matrices, bracketed register
// offsets, nested braces in vector initializers; and constructs it accepts
// but the Windows compiler rejects: plain samplers read as cube or volume
// textures, misplaced row_major/column_major, misused [attributes], globals
// initialised from other variables.
#pragma once

#include <string>
#include <vector>

#include "d3dx9/compile_messages.h"

namespace stand_in {

struct DialectOutput {
    std::string text;  // every original token keeps its line and column
    std::vector<Diagnostic> diagnostics;
};

DialectOutput RewriteDx9Dialect(const std::string& path, const std::string& source);

}  // namespace stand_in
