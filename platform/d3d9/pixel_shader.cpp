#include "d3d9/pixel_shader.h"

#include <cstdio>
#include <string>

#include "d3d9/d3d9_errors.h"

namespace stand_in::d3d9 {

namespace {

constexpr size_t kRegisterBytes = 16;
// The device's globals block binding point; blocks are bound by name.
constexpr GLuint kGlobalsBindingPoint = 0;

HRESULT Reject(const std::string& reason) {
    return InvalidCall("CreatePixelShader", reason.c_str());
}

}  // namespace

HRESULT PixelShader::Create(const std::shared_ptr<GlOwner>& owner, const DWORD* blob,
                            PixelShader** shader) {
    *shader = nullptr;
    ShaderBlob parsed;
    std::string error;
    if (!UnpackShaderBlob(reinterpret_cast<const uint32_t*>(blob), &parsed, &error))
        return Reject(error);
    const TranslatedShader& translated = parsed.shader;

    std::unique_ptr<PixelShader> made(new PixelShader());
    made->owner_ = owner.get();
    made->shapes_depth_ = (parsed.flags & (kShaderWritesDepth | kShaderMayDiscard)) != 0;
    if (!made->program_.Link(owner, translated.inputs, translated.glsl))
        return Reject("see the GLSL and driver log above");
    made->program_.BindSamplers(translated.samplers);
    if (parsed.constant_registers > 0) {
        const GLuint block = glGetUniformBlockIndex(made->program_.name(), kGlobalsBlockName);
        if (block != GL_INVALID_INDEX) {
            glUniformBlockBinding(made->program_.name(), block, kGlobalsBindingPoint);
            made->globals_bytes_ = parsed.constant_registers * kRegisterBytes;
            made->globals_buffer_ = GlObject(owner, GlKind::kBuffer);
            glBindBuffer(GL_UNIFORM_BUFFER, made->globals_buffer_.name());
            glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(made->globals_bytes_),
                         nullptr, GL_DYNAMIC_DRAW);
        }
    }
    *shader = made.release();
    return S_OK;
}

void PixelShader::PrepareDraw(const float* registers, uint64_t registers_version, int target_width,
                              int target_height) {
    program_.Use(target_width, target_height);
    if (!globals_buffer_) return;
    glBindBufferBase(GL_UNIFORM_BUFFER, kGlobalsBindingPoint, globals_buffer_.name());
    if (uploaded_ && uploaded_version_ == registers_version) return;
    // The block is c0..cN-1 as the device holds them: the compiler reads ints and bools out itself.
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(globals_bytes_), registers);
    uploaded_ = true;
    uploaded_version_ = registers_version;
}

}  // namespace stand_in::d3d9
