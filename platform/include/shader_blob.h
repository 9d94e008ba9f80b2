// The compiled form of a pixel shader as the compiler stand-in emits it and
// CreatePixelShader consumes it, all in 32-bit words: a header, the
// constant-register bindings, the SPIR-V module, and the shader as the device
// draws with it (GLSL 330 and what it reads). The compiler translates to GLSL
// itself, in its worker: a reload's translation is then done when a save is
// compiled ahead, and a translator that crashes takes no host with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stand_in {

constexpr uint32_t kShaderBlobMagic = 0x32535846;  // "FXS2"

struct ShaderBlobHeader {
    uint32_t magic;
    uint32_t total_words;    // the whole blob, header included
    uint32_t binding_count;  // ConstantBinding records after the header
    uint32_t spirv_words;    // SPIR-V words after the bindings (may be 0); the GLSL section follows
};

constexpr uint32_t kConstantRegisterCount = 224;  // c0 … c223
constexpr uint32_t kSamplerStageCount = 16;       // s0 … s15
constexpr uint32_t kMaxGlobalsBytes = 16384;      // the smallest uniform block GL guarantees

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
constexpr uint32_t kVaryingLocationCount = kColorLocationBase + kColorLocationCount;

// A pixel-stage input, named VaryingName(location) in the GLSL.
struct VaryingInput {
    enum class Base : uint32_t { kFloat, kInt, kUint };
    uint32_t location;  // TEXCOORDn at n, COLORn at kColorLocationBase + n
    Base base;
    uint32_t components;  // 1..4
};

// A sampler, or an array of them, taking consecutive registers from `first`;
// named SamplerName(first) in the GLSL.
struct SamplerBinding {
    uint32_t first;
    uint32_t count;
};

// The names the GLSL gives what the device binds by name.
std::string VaryingName(uint32_t location);
std::string SamplerName(uint32_t binding);
constexpr const char* kGlobalsBlockName = "fx_globals";  // "$Global" in SPIR-V

struct TranslatedShader {
    std::string glsl;
    std::vector<VaryingInput> inputs;
    std::vector<SamplerBinding> samplers;
    bool has_globals = false;
    uint32_t globals_size = 0;  // the block's declared size in bytes
};

struct ShaderBlob {
    std::vector<ConstantBinding> bindings;
    std::vector<uint32_t> spirv;
    TranslatedShader shader;
};

std::vector<uint32_t> PackShaderBlob(const ShaderBlob& blob);

// `words` as CreatePixelShader gets it: nothing is read beyond the size its
// header declares. False, with the reason, for anything not well formed.
bool UnpackShaderBlob(const uint32_t* words, ShaderBlob* blob, std::string* error);

}  // namespace stand_in
