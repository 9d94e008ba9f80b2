// The compiled form of a pixel shader as the compiler stand-in emits it and
// CreatePixelShader consumes it, all in 32-bit words: a header, then the
// shader as the device draws with it (GLSL 330 and what it reads). The
// compiler translates to GLSL itself, in its worker: a reload's translation is
// then done when a save is compiled ahead, and a translator that crashes takes
// no host with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stand_in {

constexpr uint32_t kShaderBlobMagic = 0x33535846;  // "FXS3"

// What the device must know of the shader without reading its GLSL.
enum ShaderBlobFlag : uint32_t {
    kShaderWritesDepth = 1u << 0,
    kShaderMayDiscard = 1u << 1,
    kShaderReadsPosition = 1u << 2,  // gl_FragCoord.xy, which a window target has upside down
};
constexpr uint32_t kShaderBlobKnownFlags =
    kShaderWritesDepth | kShaderMayDiscard | kShaderReadsPosition;

struct ShaderBlobHeader {
    uint32_t magic;
    uint32_t total_words;         // the whole blob, header included
    uint32_t flags;               // ShaderBlobFlag bits
    uint32_t constant_registers;  // c0 … cN-1 fill fx_globals as the device holds them; 0: no block
};

constexpr uint32_t kConstantRegisterCount = 224;  // c0 … c223
constexpr uint32_t kSamplerStageCount = 16;       // s0 … s15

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
constexpr const char* kGlobalsBlockName = "fx_globals";  // vec4 fx_c[constant_registers]

struct TranslatedShader {
    std::string glsl;
    std::vector<VaryingInput> inputs;
    std::vector<SamplerBinding> samplers;
};

struct ShaderBlob {
    uint32_t flags = 0;               // ShaderBlobFlag bits
    uint32_t constant_registers = 0;  // up to kConstantRegisterCount
    TranslatedShader shader;
};

std::vector<uint32_t> PackShaderBlob(const ShaderBlob& blob);

// `words` as CreatePixelShader gets it: nothing is read beyond the size its
// header declares. False, with the reason, for anything not well formed.
bool UnpackShaderBlob(const uint32_t* words, ShaderBlob* blob, std::string* error);

}  // namespace stand_in
