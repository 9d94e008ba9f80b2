#include "shader_blob.h"

#include <cstring>

namespace stand_in {

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr size_t kHeaderWords = sizeof(ShaderBlobHeader) / 4;
constexpr size_t kBindingWords = sizeof(ConstantBinding) / 4;
constexpr uint32_t kMaxSpirvWords = 16u << 20;
constexpr uint32_t kMaxGlslBytes = 64u << 20;
constexpr uint32_t kRegisterBytes = 16;
// has_globals, globals_size, input count, sampler count, GLSL bytes.
constexpr size_t kShaderFieldWords = 5;
constexpr size_t kInputWords = 3;
constexpr size_t kSamplerWords = 2;

size_t WordsFor(size_t bytes) { return (bytes + 3) / 4; }

bool Fail(std::string* error, const char* reason) {
    *error = reason;
    return false;
}

bool CheckBinding(const ConstantBinding& binding, std::string* error) {
    if (uint64_t{binding.first_register} + binding.register_count > kConstantRegisterCount)
        return Fail(error, "a constant binding reaches beyond register c223");
    if (binding.ubo_offset % kRegisterBytes != 0 ||
        binding.ubo_offset + uint64_t{binding.register_count} * kRegisterBytes > kMaxGlobalsBytes)
        return Fail(error, "a constant binding has a misplaced block offset");
    if (binding.conversion > kConstantAsBool)
        return Fail(error, "a constant binding has an unknown conversion");
    return true;
}

bool CheckInput(const VaryingInput& input, std::string* error) {
    if (input.location >= kVaryingLocationCount || input.components < 1 ||
        input.components > 4 || static_cast<uint32_t>(input.base) > 2)
        return Fail(error, "the shader reads an input the device cannot feed");
    return true;
}

}  // namespace

std::string VaryingName(uint32_t location) { return "fx_in_" + std::to_string(location); }

std::string SamplerName(uint32_t binding) { return "fx_sampler_" + std::to_string(binding); }

std::vector<uint32_t> PackShaderBlob(const ShaderBlob& blob) {
    const TranslatedShader& shader = blob.shader;
    std::vector<uint32_t> words(kHeaderWords);
    for (const ConstantBinding& b : blob.bindings)
        words.insert(words.end(), {b.ubo_offset, b.first_register, b.register_count, b.conversion});
    words.insert(words.end(), blob.spirv.begin(), blob.spirv.end());
    words.insert(words.end(), {shader.has_globals ? 1u : 0u, shader.globals_size,
                               static_cast<uint32_t>(shader.inputs.size()),
                               static_cast<uint32_t>(shader.samplers.size()),
                               static_cast<uint32_t>(shader.glsl.size())});
    for (const VaryingInput& input : shader.inputs)
        words.insert(words.end(),
                     {input.location, static_cast<uint32_t>(input.base), input.components});
    for (const SamplerBinding& sampler : shader.samplers)
        words.insert(words.end(), {sampler.first, sampler.count});
    const size_t glsl_at = words.size();
    words.resize(glsl_at + WordsFor(shader.glsl.size()), 0);
    std::memcpy(words.data() + glsl_at, shader.glsl.data(), shader.glsl.size());

    ShaderBlobHeader header{};
    header.magic = kShaderBlobMagic;
    header.total_words = static_cast<uint32_t>(words.size());
    header.binding_count = static_cast<uint32_t>(blob.bindings.size());
    header.spirv_words = static_cast<uint32_t>(blob.spirv.size());
    std::memcpy(words.data(), &header, sizeof header);
    return words;
}

bool UnpackShaderBlob(const uint32_t* words, ShaderBlob* blob, std::string* error) {
    ShaderBlobHeader header;
    std::memcpy(&header, words, sizeof header);
    if (header.magic != kShaderBlobMagic) return Fail(error, "not a compiled shader (bad magic)");
    const uint64_t fixed_words = kHeaderWords + uint64_t{header.binding_count} * kBindingWords +
                                 header.spirv_words + kShaderFieldWords;
    // No SPIR-V at all is fine: the GLSL section is what the device draws with.
    const bool has_spirv = header.spirv_words != 0;
    if (header.binding_count > kConstantRegisterCount || (has_spirv && header.spirv_words < 5) ||
        header.spirv_words > kMaxSpirvWords || header.total_words < fixed_words)
        return Fail(error, "the shader's header has inconsistent sizes");

    const uint32_t* at = words + kHeaderWords;
    blob->bindings.resize(header.binding_count);
    for (ConstantBinding& binding : blob->bindings) {
        binding = {at[0], at[1], at[2], at[3]};
        at += kBindingWords;
        if (!CheckBinding(binding, error)) return false;
    }
    if (has_spirv && at[0] != kSpirvMagic) return Fail(error, "the shader's code is not SPIR-V");
    blob->spirv.assign(at, at + header.spirv_words);
    at += header.spirv_words;

    TranslatedShader& shader = blob->shader;
    const uint32_t input_count = at[2], sampler_count = at[3], glsl_bytes = at[4];
    if (at[0] > 1 || at[1] > kMaxGlobalsBytes || input_count > kVaryingLocationCount ||
        sampler_count > kSamplerStageCount || glsl_bytes > kMaxGlslBytes ||
        header.total_words != fixed_words + input_count * kInputWords +
                                  sampler_count * kSamplerWords + WordsFor(glsl_bytes))
        return Fail(error, "the shader's GLSL section has inconsistent sizes");
    shader.has_globals = at[0] == 1;
    shader.globals_size = at[1];
    at += kShaderFieldWords;
    shader.inputs.resize(input_count);
    for (VaryingInput& input : shader.inputs) {
        input = {at[0], static_cast<VaryingInput::Base>(at[1]), at[2]};
        at += kInputWords;
        if (!CheckInput(input, error)) return false;
    }
    shader.samplers.resize(sampler_count);
    for (SamplerBinding& sampler : shader.samplers) {
        sampler = {at[0], at[1]};
        at += kSamplerWords;
        if (sampler.count == 0 || sampler.first >= kSamplerStageCount ||
            sampler.count > kSamplerStageCount - sampler.first)
            return Fail(error, "sampler registers beyond s15");
    }
    shader.glsl.assign(reinterpret_cast<const char*>(at), glsl_bytes);
    if (shader.glsl.find('\0') != std::string::npos)
        return Fail(error, "the shader's GLSL holds a NUL byte");
    if (!blob->bindings.empty() && !shader.has_globals)
        return Fail(error, "the shader binds constants but has no global constants block");
    return true;
}

}  // namespace stand_in
