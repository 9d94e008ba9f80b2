/*
 * Turns a shader blob into linked GL programs and readies them for each draw. Create unpacks the
 * blob, takes warmed programs from the cache or links its own, and gives the globals block a
 * uniform buffer; PrepareDraw then picks a program and refills that buffer when the registers have
 * changed. The warm-up thread uses WindowPixelStage and BindProgramResources too, so a program
 * from either source is set up alike.
 */
#include "d3d9/pixel_shader.h"

#include <optional>
#include <string>

#include "d3d9/d3d9_errors.h"
#include "d3d9/program_cache.h"

namespace stand_in::d3d9 {

namespace {

constexpr size_t kRegisterBytes = 16;
// The device's globals block binding point; blocks are bound by name.
constexpr GLuint kGlobalsBindingPoint = 0;

}  // namespace

// GLSL wants #version ahead of everything else, so the redeclaration of gl_FragCoord goes in after
// the first line, which the code takes to be the version line.
std::string WindowPixelStage(const ShaderBlob& blob) {
    if (!(blob.flags & kShaderReadsPosition)) return {};
    const std::string& glsl = blob.shader.glsl;
    const size_t after_version = glsl.find('\n') + 1;
    return glsl.substr(0, after_version) + "layout(origin_upper_left) in vec4 gl_FragCoord;\n" +
           glsl.substr(after_version);
}

void BindProgramResources(GLuint program, const ShaderBlob& blob) {
    BindSamplerUnits(program, blob.shader.samplers);
    if (blob.constant_registers == 0) return;
    // A driver may drop a block whose constants the shader never reads; there is then no index to
    // bind.
    const GLuint block = glGetUniformBlockIndex(program, kGlobalsBlockName);
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, kGlobalsBindingPoint);
}

bool PixelShader::LinkProgram(const std::shared_ptr<GlOwner>& owner, const ShaderBlob& blob,
                              const std::string& glsl, DrawProgram* program) {
    if (!program->Link(owner, blob.shader.inputs, glsl)) return false;
    BindProgramResources(program->name(), blob);
    return true;
}

HRESULT PixelShader::Create(const std::shared_ptr<GlOwner>& owner, ProgramCache* cache,
                            const DWORD* blob, PixelShader** shader) {
    *shader = nullptr;
    const auto* words = reinterpret_cast<const uint32_t*>(blob);
    ShaderBlob parsed;
    std::string error;
    if (!UnpackShaderBlob(words, &parsed, &error))
        return InvalidCall(Message::kCreatePixelShaderMalformed, error);
    const TranslatedShader& translated = parsed.shader;

    std::unique_ptr<PixelShader> made(new PixelShader());
    made->owner_ = owner.get();
    made->digest_ = BlobDigest(words);
    made->shapes_depth_ = (parsed.flags & (kShaderWritesDepth | kShaderMayDiscard)) != 0;
    // A binding with first 2 and count 3 sets bits 2, 3 and 4, giving 0x1C. Stopping at 32 keeps
    // the shift within the mask's width.
    for (const SamplerBinding& sampler : translated.samplers)
        for (uint32_t stage = sampler.first; stage < sampler.first + sampler.count && stage < 32;
             ++stage)
            made->sampled_stages_ |= 1u << stage;
    const std::string window_stage = WindowPixelStage(parsed);
    // Programs from the cache had BindProgramResources run on them during warm-up, so they are
    // adopted without repeating it.
    if (std::optional<WarmProgram> warm = cache ? cache->Take(words) : std::nullopt) {
        made->program_.Adopt(owner, warm->program);
        if (warm->window_program) made->window_program_.Adopt(owner, warm->window_program);
    } else if (!made->LinkProgram(owner, parsed, translated.glsl, &made->program_) ||
               (!window_stage.empty() &&
                !made->LinkProgram(owner, parsed, window_stage, &made->window_program_))) {
        return InvalidCall(Message::kCreatePixelShaderDriverRejected);
    }
    // Without a live block no buffer is made, and PrepareDraw stops after selecting the program.
    // With 10 registers the buffer takes 160 bytes.
    if (parsed.constant_registers > 0 &&
        glGetUniformBlockIndex(made->program_.name(), kGlobalsBlockName) != GL_INVALID_INDEX) {
        made->globals_bytes_ = parsed.constant_registers * kRegisterBytes;
        made->globals_buffer_ = GlObject(owner, GlKind::kBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, made->globals_buffer_.name());
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(made->globals_bytes_), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    *shader = made.release();
    return S_OK;
}

void PixelShader::PrepareDraw(const float* registers, uint64_t registers_version, int target_width,
                              int target_height, bool in_window) {
    DrawProgram& program = in_window && window_program_.name() ? window_program_ : program_;
    program.Use(target_width, target_height, in_window);
    if (!globals_buffer_) return;
    glBindBufferBase(GL_UNIFORM_BUFFER, kGlobalsBindingPoint, globals_buffer_.name());
    // The version alone can't tell a fresh buffer, as uploaded_version_ starts at 0 and the
    // registers may be at version 0 too; uploaded_ forces the first fill.
    if (uploaded_ && uploaded_version_ == registers_version) return;
    // The block is c0..cN-1 as the device holds them: the compiler reads ints and bools out itself.
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(globals_bytes_), registers);
    uploaded_ = true;
    uploaded_version_ = registers_version;
}

}  // namespace stand_in::d3d9
