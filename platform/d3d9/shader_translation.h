// SPIR-V pixel shader to GLSL 330 through SPIRV-Cross, with its inputs,
// samplers and global block renamed to what the device binds by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3d9/draw_program.h"

namespace stand_in::d3d9 {

// The uniform block name of the shader's globals ("$Global" in SPIR-V).
constexpr const char* kGlobalsBlockName = "fx_globals";

struct TranslatedShader {
    std::string glsl;
    std::vector<VaryingInput> inputs;
    std::vector<SamplerBinding> samplers;
    bool has_globals = false;
    size_t globals_size = 0;  // the block's declared size in bytes
};

// False with a reason on bad or unsupported input; never aborts.
bool TranslatePixelShader(const uint32_t* spirv, size_t word_count, TranslatedShader* shader,
                          std::string* error);

}  // namespace stand_in::d3d9
