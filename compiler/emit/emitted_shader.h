// Stage 6's output: the shader as GLSL 330 and what the device must know to
// link, bind and feed it without reading the GLSL.
//
// The GLSL's names: inputs `fx_in_N` (TEXCOORDn at N = n, COLORn at N = 8 + n),
// samplers `fx_sampler_N` (register sN), the float constant registers one
// std140 block `fx_globals { vec4 fx_c[constant_registers]; }` uploaded as the
// device holds them, outputs `fx_color_N` at location N and gl_FragDepth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlsl {

struct EmittedInput {
    enum class Base : uint8_t { kFloat, kInt, kUint };
    uint32_t location = 0;  // TEXCOORDn at n, COLORn at 8 + n
    Base base = Base::kFloat;
    uint32_t components = 4;
};

struct EmittedSampler {
    uint32_t first = 0;  // register sN
    uint32_t count = 1;
    enum class Dim : uint8_t { k1D, k2D, k3D, kCube } dim = Dim::k2D;
};

// A used uniform's registers, as Windows' constant table lists them.
struct EmittedConstant {
    std::string name;
    uint32_t first_register = 0;  // cN
    uint32_t register_count = 0;  // up to the last one read
};

struct EmittedShader {
    std::string glsl;
    std::vector<EmittedInput> inputs;
    std::vector<EmittedSampler> samplers;
    std::vector<EmittedConstant> constants;  // in declaration order
    uint32_t constant_registers = 0;         // fx_c's length; 0: no block
    bool writes_depth = false;
    bool may_discard = false;
    bool reads_position =
        false;  // VPOS or SV_Position: gl_FragCoord, whose rows depend on the target
    uint32_t color_outputs = 0;  // bit n: COLORn written
};

}  // namespace hlsl
