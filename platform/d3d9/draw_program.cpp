#include "d3d9/draw_program.h"

#include <cstdio>
#include <sstream>

#include "shader_blob.h"

namespace stand_in::d3d9 {

namespace {

const char* TypeName(const VaryingInput& input) {
    static const char* const kFloat[] = {"float", "vec2", "vec3", "vec4"};
    static const char* const kInt[] = {"int", "ivec2", "ivec3", "ivec4"};
    static const char* const kUint[] = {"uint", "uvec2", "uvec3", "uvec4"};
    const uint32_t index = input.components - 1;
    switch (input.base) {
        case VaryingInput::Base::kInt: return kInt[index];
        case VaryingInput::Base::kUint: return kUint[index];
        default: return kFloat[index];
    }
}

const char* Swizzle(uint32_t components) {
    static const char* const kSwizzles[] = {".x", ".xy", ".xyz", ""};
    return kSwizzles[components - 1];
}

// What the pre-transformed XYZRHW|TEX1 vertex supplies for a semantic: the
// texture coordinate expanded as FLOAT2 is, (u, v, 0, 1); white diffuse, as
// D3DTA_DIFFUSE reads without a diffuse component; zero otherwise.
const char* SemanticValue(uint32_t location) {
    if (location == 0) return "vec4(fx_texcoord, 0.0, 1.0)";
    if (location == kColorLocationBase) return "vec4(1.0)";
    return "vec4(0.0)";
}

std::string VertexStageSource(const std::vector<VaryingInput>& inputs) {
    std::ostringstream source;
    source << "#version 330\n"
              "layout(location = 0) in vec4 fx_position;\n"
              "layout(location = 1) in vec2 fx_texcoord;\n"
              "uniform vec2 fx_target_size;\n";
    for (const VaryingInput& input : inputs) {
        if (input.base != VaryingInput::Base::kFloat) source << "flat ";
        source << "out " << TypeName(input) << ' ' << VaryingName(input.location) << ";\n";
    }
    source << "void main() {\n"
              "    // Direct3D 9 puts pixel centres on integer coordinates; row 0 stays\n"
              "    // GL row 0 so that surfaces keep D3D's top row first in memory.\n"
              "    vec2 ndc = (fx_position.xy + 0.5) / fx_target_size * 2.0 - 1.0;\n"
              "    gl_Position = vec4(ndc, fx_position.z * 2.0 - 1.0, 1.0);\n";
    for (const VaryingInput& input : inputs) {
        const char* vector = input.base == VaryingInput::Base::kInt    ? "ivec4"
                             : input.base == VaryingInput::Base::kUint ? "uvec4"
                                                                       : "";
        source << "    " << VaryingName(input.location) << " = " << vector << '('
               << SemanticValue(input.location) << ')' << Swizzle(input.components) << ";\n";
    }
    source << "}\n";
    return source.str();
}

void PrintNumbered(const char* title, const std::string& source) {
    std::fprintf(stderr, "--- %s ---\n", title);
    std::istringstream lines(source);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number)
        std::fprintf(stderr, "%4d  %s\n", number, line.c_str());
}

std::string InfoLog(GLuint object, bool is_program) {
    GLint length = 0;
    if (is_program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    if (is_program)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    return log.c_str();
}

bool Compile(const GlObject& shader, const std::string& source) {
    const char* text = source.c_str();
    glShaderSource(shader.name(), 1, &text, nullptr);
    glCompileShader(shader.name());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.name(), GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE;
}

}  // namespace

bool DrawProgram::Link(const std::shared_ptr<GlOwner>& owner,
                       const std::vector<VaryingInput>& inputs,
                       const std::string& pixel_stage_source) {
    const std::string vertex_source = VertexStageSource(inputs);
    GlObject vertex(owner, GLenum{GL_VERTEX_SHADER});
    GlObject pixel(owner, GLenum{GL_FRAGMENT_SHADER});
    GlObject program(owner, GlKind::kProgram);
    const bool vertex_ok = Compile(vertex, vertex_source);
    const bool pixel_ok = Compile(pixel, pixel_stage_source);
    bool linked = false;
    if (vertex_ok && pixel_ok) {
        glAttachShader(program.name(), vertex.name());
        glAttachShader(program.name(), pixel.name());
        glLinkProgram(program.name());
        GLint ok = GL_FALSE;
        glGetProgramiv(program.name(), GL_LINK_STATUS, &ok);
        linked = ok == GL_TRUE;
        glDetachShader(program.name(), vertex.name());
        glDetachShader(program.name(), pixel.name());
    }
    if (!linked) {
        std::fprintf(stderr, "Direct3D9: the GL driver rejected a pixel shader\n");
        PrintNumbered("vertex stage", vertex_source);
        if (!vertex_ok) std::fprintf(stderr, "%s\n", InfoLog(vertex.name(), false).c_str());
        PrintNumbered("pixel stage", pixel_stage_source);
        if (!pixel_ok) std::fprintf(stderr, "%s\n", InfoLog(pixel.name(), false).c_str());
        if (vertex_ok && pixel_ok)
            std::fprintf(stderr, "%s\n", InfoLog(program.name(), true).c_str());
        return false;
    }
    program_ = std::move(program);
    target_size_location_ = glGetUniformLocation(program_.name(), "fx_target_size");
    used_width_ = used_height_ = -1;
    return true;
}

void DrawProgram::BindSamplers(const std::vector<SamplerBinding>& bindings) {
    glUseProgram(program_.name());
    for (const SamplerBinding& binding : bindings) {
        const GLint location =
            glGetUniformLocation(program_.name(), SamplerName(binding.first).c_str());
        if (location < 0) continue;
        GLint units[16];
        for (uint32_t i = 0; i < binding.count; ++i)
            units[i] = static_cast<GLint>(binding.first + i);
        glUniform1iv(location, static_cast<GLsizei>(binding.count), units);
    }
}

void DrawProgram::Use(int target_width, int target_height) {
    glUseProgram(program_.name());
    if (target_width == used_width_ && target_height == used_height_) return;
    glUniform2f(target_size_location_, static_cast<float>(target_width),
                static_cast<float>(target_height));
    used_width_ = target_width;
    used_height_ = target_height;
}

}  // namespace stand_in::d3d9
