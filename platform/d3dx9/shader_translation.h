// SPIR-V pixel shader to GLSL 330 through SPIRV-Cross, with its inputs,
// samplers and global block renamed to what the device binds by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shader_blob.h"

namespace stand_in {

// False with a reason on bad or unsupported input; never aborts.
bool TranslatePixelShader(const uint32_t* spirv, size_t word_count, TranslatedShader* shader,
                          std::string* error);

}  // namespace stand_in
