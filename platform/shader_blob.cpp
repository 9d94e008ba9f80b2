/*
 * Flattens a compiled pixel shader into 32-bit words and reads it back. The layout is the header,
 * three counts, the inputs, the samplers, then the GLSL bytes padded to a whole word. Packing
 * fills the header in last, once the total is known; unpacking checks sizes before it reads what
 * depends on them and stops with a reason at the first mismatch, by which time the output may be
 * partly filled. The two directions and the word counts they share must change together.
 */
#include "shader_blob.h"

#include <cstring>

namespace stand_in {

namespace {

constexpr size_t kHeaderWords = sizeof(ShaderBlobHeader) / 4;
// 64 MiB. The cap also keeps the sum of section sizes far from overflowing.
constexpr uint32_t kMaxGlslBytes = 64u << 20;
// Input count, sampler count, GLSL bytes.
constexpr size_t kShaderFieldWords = 3;
constexpr size_t kInputWords = 3;
constexpr size_t kSamplerWords = 2;

// Rounds up to whole words: 5 bytes give 2, 0 bytes give 0.
size_t WordsFor(size_t bytes) { return (bytes + 3) / 4; }

// Returns false so that a check can set the reason and leave in one statement; `error` must not be
// null.
bool Fail(std::string* error, const char* reason) {
    *error = reason;
    return false;
}

// `base` was cast from a raw word and may hold a number that names no enumerator, hence the test
// against 2.
bool CheckInput(const VaryingInput& input, std::string* error) {
    if (input.location >= kVaryingLocationCount || input.components < 1 || input.components > 4 ||
        static_cast<uint32_t>(input.base) > 2)
        return Fail(error, "the shader reads an input the device cannot feed");
    return true;
}

}  // namespace

std::string VaryingName(uint32_t location) { return "fx_in_" + std::to_string(location); }

std::string SamplerName(uint32_t binding) { return "fx_sampler_" + std::to_string(binding); }

std::vector<uint32_t> PackShaderBlob(const ShaderBlob& blob) {
    const TranslatedShader& shader = blob.shader;
    // Zeroed room for the header, overwritten at the end.
    std::vector<uint32_t> words(kHeaderWords);
    words.insert(words.end(), {static_cast<uint32_t>(shader.inputs.size()),
                               static_cast<uint32_t>(shader.samplers.size()),
                               static_cast<uint32_t>(shader.glsl.size())});
    for (const VaryingInput& input : shader.inputs)
        words.insert(words.end(),
                     {input.location, static_cast<uint32_t>(input.base), input.components});
    for (const SamplerBinding& sampler : shader.samplers)
        words.insert(words.end(), {sampler.first, sampler.count});
    const size_t glsl_at = words.size();
    // Padding bytes are zero, so equal shaders pack to equal words, which matching programs by
    // exactly the same code relies on.
    words.resize(glsl_at + WordsFor(shader.glsl.size()), 0);
    std::memcpy(words.data() + glsl_at, shader.glsl.data(), shader.glsl.size());

    ShaderBlobHeader header{};
    header.magic = kShaderBlobMagic;
    header.total_words = static_cast<uint32_t>(words.size());
    header.flags = blob.flags;
    header.constant_registers = blob.constant_registers;
    std::memcpy(words.data(), &header, sizeof header);
    return words;
}

// The caller must supply at least the four header words and, when the magic matches, as many words
// as total_words states.
bool UnpackShaderBlob(const uint32_t* words, ShaderBlob* blob, std::string* error) {
    ShaderBlobHeader header;
    std::memcpy(&header, words, sizeof header);
    if (header.magic != kShaderBlobMagic) return Fail(error, "not a compiled shader (bad magic)");
    // Only the header is known to be there: the section's fields are read once it says so.
    constexpr uint64_t fixed_words = kHeaderWords + kShaderFieldWords;
    if (header.total_words < fixed_words)
        return Fail(error, "the shader's header has inconsistent sizes");
    if (header.flags & ~kShaderBlobKnownFlags)
        return Fail(error, "the shader's header has unknown flags");
    if (header.constant_registers > kConstantRegisterCount)
        return Fail(error, "the shader's constants reach beyond register c223");
    blob->flags = header.flags;
    blob->constant_registers = header.constant_registers;

    const uint32_t* at = words + kHeaderWords;
    TranslatedShader& shader = blob->shader;
    const uint32_t input_count = at[0], sampler_count = at[1], glsl_bytes = at[2];
    // The counts are bounded before they enter the sum, which must match exactly: one input, one
    // sampler and 10 GLSL bytes need 7 + 3 + 2 + 3 = 15 words.
    if (input_count > kVaryingLocationCount || sampler_count > kSamplerStageCount ||
        glsl_bytes > kMaxGlslBytes ||
        header.total_words != fixed_words + input_count * kInputWords +
                                  sampler_count * kSamplerWords + WordsFor(glsl_bytes))
        return Fail(error, "the shader's GLSL section has inconsistent sizes");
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
        // Subtracts instead of adding, so a huge count cannot wrap past the limit; testing `first`
        // beforehand keeps the difference positive. First 14 with count 3 fails, as only s14 and
        // s15 remain.
        if (sampler.count == 0 || sampler.first >= kSamplerStageCount ||
            sampler.count > kSamplerStageCount - sampler.first)
            return Fail(error, "sampler registers beyond s15");
    }
    // Takes the exact byte count, which leaves out the padding.
    shader.glsl.assign(reinterpret_cast<const char*>(at), glsl_bytes);
    // A reader that treats the text as a C string would stop at an embedded NUL.
    if (shader.glsl.find('\0') != std::string::npos)
        return Fail(error, "the shader's GLSL holds a NUL byte");
    return true;
}

}  // namespace stand_in
