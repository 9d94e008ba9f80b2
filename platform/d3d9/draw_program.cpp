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

}  // namespace

std::string VertexStageSource(const std::vector<VaryingInput>& inputs) {
    std::ostringstream source;
    source << "#version 330\n"
              "layout(location = 0) in vec4 fx_position;\n"
              "layout(location = 1) in vec2 fx_texcoord;\n"
              "uniform vec4 fx_viewport;  // pixels to NDC: scale in xy, offset in zw\n";
    for (const VaryingInput& input : inputs) {
        if (input.base != VaryingInput::Base::kFloat) source << "flat ";
        source << "out " << TypeName(input) << ' ' << VaryingName(input.location) << ";\n";
    }
    source << "void main() {\n"
              "    // Direct3D 9 puts pixel centres on integer coordinates.\n"
              "    vec2 ndc = (fx_position.xy + 0.5) * fx_viewport.xy + fx_viewport.zw;\n"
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

namespace {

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

// The shader object, compiled; with `log`, what the driver said of a failure.
GLuint CompileStage(GLenum stage, const std::string& source, std::string* log) {
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE && log) *log += InfoLog(shader, false) + "\n";
    return shader;
}

}  // namespace

GLuint LinkProgramObject(const std::string& vertex_source, const std::string& pixel_source,
                         std::string* log) {
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertex_source, log);
    const GLuint pixel = CompileStage(GL_FRAGMENT_SHADER, pixel_source, log);
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    glDetachShader(program, vertex);
    glDetachShader(program, pixel);
    glDeleteShader(vertex);
    glDeleteShader(pixel);
    if (ok != GL_TRUE) {
        if (log) *log += InfoLog(program, true) + "\n";
        glDeleteProgram(program);
        program = 0;
    }
    return program;
}

void BindSamplerUnits(GLuint program, const std::vector<SamplerBinding>& bindings) {
    glUseProgram(program);
    for (const SamplerBinding& binding : bindings) {
        const GLint location = glGetUniformLocation(program, SamplerName(binding.first).c_str());
        if (location < 0) continue;
        GLint units[16];
        for (uint32_t i = 0; i < binding.count; ++i)
            units[i] = static_cast<GLint>(binding.first + i);
        glUniform1iv(location, static_cast<GLsizei>(binding.count), units);
    }
}

bool DrawProgram::Link(const std::shared_ptr<GlOwner>& owner,
                       const std::vector<VaryingInput>& inputs,
                       const std::string& pixel_stage_source) {
    const std::string vertex_source = VertexStageSource(inputs);
    std::string log;
    const GLuint program = LinkProgramObject(vertex_source, pixel_stage_source, &log);
    if (!program) {
        std::fprintf(stderr, "Direct3D9: the GL driver rejected a pixel shader\n");
        PrintNumbered("vertex stage", vertex_source);
        PrintNumbered("pixel stage", pixel_stage_source);
        std::fprintf(stderr, "%s", log.c_str());
        return false;
    }
    Adopt(owner, program);
    return true;
}

void DrawProgram::Adopt(const std::shared_ptr<GlOwner>& owner, GLuint program) {
    program_ = GlObject(owner, GlKind::kProgram, program);
    viewport_location_ = glGetUniformLocation(program_.name(), "fx_viewport");
    used_width_ = used_height_ = -1;
}

void DrawProgram::Use(int target_width, int target_height, bool in_window) {
    glUseProgram(program_.name());
    if (target_width == used_width_ && target_height == used_height_ &&
        in_window == used_in_window_)
        return;
    // Textures keep D3D's top row at GL's row 0, first in memory, so that
    // texture coordinates read them as Direct3D does; the window shows GL's
    // row 0 at the bottom, so there rows are flipped.
    const float y_scale = (in_window ? -2.0f : 2.0f) / static_cast<float>(target_height);
    glUniform4f(viewport_location_, 2.0f / static_cast<float>(target_width), y_scale, -1.0f,
                in_window ? 1.0f : -1.0f);
    used_width_ = target_width;
    used_height_ = target_height;
    used_in_window_ = in_window;
}

}  // namespace stand_in::d3d9
