#include "d3d9/pixel_shader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "d3d9/d3d9_errors.h"

namespace stand_in::d3d9 {

namespace {

constexpr size_t kRegisterBytes = 16;
// The device's globals block binding point; blocks are bound by name.
constexpr GLuint kGlobalsBindingPoint = 0;

// Big enough for the declared block and every binding, whole registers.
size_t GlobalsSize(const TranslatedShader& shader, const std::vector<ConstantBinding>& bindings) {
    size_t size = shader.globals_size;
    for (const ConstantBinding& binding : bindings)
        size = std::max<size_t>(
            size, size_t{binding.ubo_offset} + size_t{binding.register_count} * kRegisterBytes);
    return (size + kRegisterBytes - 1) / kRegisterBytes * kRegisterBytes;
}

// One component of a float register as the block's int or bool reads it.
uint32_t ConvertComponent(float value, uint32_t conversion) {
    if (conversion == kConstantAsBool) return value != 0.0f ? 1u : 0u;
    // Truncation as ps_3_0 does; the clamp keeps the cast defined (NaN reads 0).
    const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, -2147483648.0f, 2147483520.0f);
    return static_cast<uint32_t>(static_cast<int32_t>(clamped));
}

// A binding's registers into the block; int and bool globals sit in float
// registers in ps_3_0 and are converted component by component.
void Scatter(const ConstantBinding& binding, const float* registers, uint8_t* block) {
    const float* source = registers + binding.first_register * 4;
    uint8_t* target = block + binding.ubo_offset;
    if (binding.conversion == kConstantAsFloat) {
        std::memcpy(target, source, binding.register_count * kRegisterBytes);
        return;
    }
    for (uint32_t c = 0; c < binding.register_count * 4; ++c) {
        const uint32_t converted = ConvertComponent(source[c], binding.conversion);
        std::memcpy(target + c * 4, &converted, 4);
    }
}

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
    made->shapes_depth_ = translated.glsl.find("gl_FragDepth") != std::string::npos ||
                          translated.glsl.find("discard") != std::string::npos;
    if (!made->program_.Link(owner, translated.inputs, translated.glsl))
        return Reject("see the GLSL and driver log above");
    made->program_.BindSamplers(translated.samplers);
    if (translated.has_globals) {
        const GLuint block = glGetUniformBlockIndex(made->program_.name(), kGlobalsBlockName);
        if (block != GL_INVALID_INDEX) {
            glUniformBlockBinding(made->program_.name(), block, kGlobalsBindingPoint);
            made->bindings_ = std::move(parsed.bindings);
            made->globals_.assign(GlobalsSize(translated, made->bindings_), 0);
            made->globals_buffer_ = GlObject(owner, GlKind::kBuffer);
            glBindBuffer(GL_UNIFORM_BUFFER, made->globals_buffer_.name());
            glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(made->globals_.size()),
                         made->globals_.data(), GL_DYNAMIC_DRAW);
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
    for (const ConstantBinding& binding : bindings_) Scatter(binding, registers, globals_.data());
    glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(globals_.size()),
                    globals_.data());
    uploaded_ = true;
    uploaded_version_ = registers_version;
}

}  // namespace stand_in::d3d9
