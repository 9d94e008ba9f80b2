// The compiled form of a pixel shader as the compiler stand-in emits it and
// CreatePixelShader consumes it: a header, the constant-register bindings and
// the SPIR-V module, all in 32-bit words.
#pragma once

#include <cstdint>

namespace stand_in {

constexpr uint32_t kShaderBlobMagic = 0x31535846;  // "FXS1"

struct ShaderBlobHeader {
    uint32_t magic;
    uint32_t total_words;    // the whole blob, header included
    uint32_t binding_count;  // ConstantBinding records after the header
    uint32_t spirv_words;    // SPIR-V words after the bindings
};

// How each 32-bit component of a binding's registers reaches the block:
// ps_3_0 keeps int and bool globals in float registers too.
enum ConstantConversion : uint32_t {
    kConstantAsFloat = 0,
    kConstantAsInt = 1,   // truncated to a 32-bit integer
    kConstantAsBool = 2,  // non-zero → 1u
};

// One global's used registers: registers [first_register, first_register +
// register_count) of the device's float constants land at byte offset
// ubo_offset of the shader's global uniform block, 16 bytes per register.
struct ConstantBinding {
    uint32_t ubo_offset;
    uint32_t first_register;
    uint32_t register_count;
    uint32_t conversion;  // a ConstantConversion
};

// Varying locations, chosen from the HLSL semantic: TEXCOORDn at n, COLORn at
// kColorLocationBase + n. The device's vertex stage feeds them.
constexpr uint32_t kTexcoordLocationCount = 8;
constexpr uint32_t kColorLocationBase = 8;
constexpr uint32_t kColorLocationCount = 2;

}  // namespace stand_in
