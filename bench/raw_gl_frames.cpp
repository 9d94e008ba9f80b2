#include "raw_gl_frames.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

#include "d3d9/gl_api.h"
#include "pipeline.h"

namespace bench {

namespace {

constexpr GLsizei kWidth = FRAME_WIDTH;
constexpr GLsizei kHeight = FRAME_HEIGHT;
constexpr GLuint kGlobalsBinding = 0;

EGLDisplay SurfacelessDisplay() {
    auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_display) return EGL_NO_DISPLAY;
    EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return EGL_NO_DISPLAY;
    return display;
}

EGLContext CoreContext(EGLDisplay display) {
    if (!eglBindAPI(EGL_OPENGL_API)) return EGL_NO_CONTEXT;
    const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0,
                                        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &count) || count < 1)
        return EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    return eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
}

GLuint CompileStage(GLenum stage, const std::string& source) {
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// A linked program with its sampler on unit 0 and, when it has the globals
// block, a buffer for it.
struct Program {
    GLuint name = 0;
    GLuint globals = 0;

    bool Link(const GlslProgram& source, bool into_window) {
        const GLuint vertex = CompileStage(GL_VERTEX_SHADER, source.vertex);
        const GLuint pixel = CompileStage(GL_FRAGMENT_SHADER, source.pixel);
        name = glCreateProgram();
        glAttachShader(name, vertex);
        glAttachShader(name, pixel);
        glLinkProgram(name);
        glDeleteShader(vertex);
        glDeleteShader(pixel);
        GLint linked = GL_FALSE;
        glGetProgramiv(name, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) return false;
        glUseProgram(name);
        // Pixels to NDC as the device's vertex stage takes it; the window flips rows.
        const float flip = into_window ? -1.0f : 1.0f;
        glUniform4f(glGetUniformLocation(name, "fx_viewport"), 2.0f / kWidth, flip * 2.0f / kHeight,
                    -1.0f, -flip);
        glUniform1i(glGetUniformLocation(name, "fx_sampler_0"), 0);
        const GLuint block = glGetUniformBlockIndex(name, "fx_globals");
        if (block != GL_INVALID_INDEX) {
            GLint size = 0;
            glGetActiveUniformBlockiv(name, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            glUniformBlockBinding(name, block, kGlobalsBinding);
            glGenBuffers(1, &globals);
            glBindBuffer(GL_UNIFORM_BUFFER, globals);
            glBufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
        }
        return true;
    }

    // The bench shaders keep c0 (the time) at the start of the block.
    void Use(float time) const {
        glUseProgram(name);
        if (!globals) return;
        const float c0[4] = {time, 0, 0, 0};
        glBindBufferBase(GL_UNIFORM_BUFFER, kGlobalsBinding, globals);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof c0, c0);
    }

    void Delete() {
        glDeleteBuffers(1, &globals);
        glDeleteProgram(name);
    }
};

GLuint RenderTargetTexture(GLenum internal_format, GLenum type) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, kWidth, kHeight, 0, GL_RGBA, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

GLuint FramebufferOf(GLuint texture) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return framebuffer;
}

}  // namespace

struct RawGlPasses::Gl {
    Program scene;
    Program final_pass;
    GLuint scene_texture = 0, scene_framebuffer = 0;
    GLuint final_texture = 0, final_framebuffer = 0;  // 0: the window
    GLuint sampler = 0, vertex_array = 0, vertices = 0;

    bool Build(const GlslProgram& scene_source, const GlslProgram& final_source, bool into_window) {
        if (!scene.Link(scene_source, false) || !final_pass.Link(final_source, into_window))
            return false;
        scene_texture = RenderTargetTexture(GL_RGBA32F, GL_FLOAT);
        scene_framebuffer = FramebufferOf(scene_texture);
        if (!into_window) {
            final_texture = RenderTargetTexture(GL_RGBA8, GL_UNSIGNED_BYTE);
            final_framebuffer = FramebufferOf(final_texture);
        }
        // As the host's sampler 0: linear, wrapping.
        glGenSamplers(1, &sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindSampler(0, sampler);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, scene_texture);
        // The host's own quad, uploaded once.
        glGenVertexArrays(1, &vertex_array);
        glBindVertexArray(vertex_array);
        glGenBuffers(1, &vertices);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferData(GL_ARRAY_BUFFER, sizeof FullScreenQuad, FullScreenQuad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                              reinterpret_cast<const void*>(4 * sizeof(float)));
        glViewport(0, 0, kWidth, kHeight);
        return glGetError() == GL_NO_ERROR;
    }

    void Delete() {
        scene.Delete();
        final_pass.Delete();
        const GLuint textures[] = {scene_texture, final_texture};
        glDeleteTextures(2, textures);
        const GLuint framebuffers[] = {scene_framebuffer, final_framebuffer};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteSamplers(1, &sampler);
        glDeleteVertexArrays(1, &vertex_array);
        glDeleteBuffers(1, &vertices);
    }
};

std::unique_ptr<RawGlPasses> RawGlPasses::Create(const GlslProgram& scene,
                                                 const GlslProgram& final_pass, bool into_window) {
    std::unique_ptr<RawGlPasses> passes(new RawGlPasses());
    passes->gl_ = std::make_unique<Gl>();
    if (!passes->gl_->Build(scene, final_pass, into_window)) {
        std::fprintf(stderr, "raw GL: the device's GLSL did not build in a plain context\n");
        return nullptr;
    }
    return passes;
}

RawGlPasses::~RawGlPasses() { gl_->Delete(); }

// Both passes cover every pixel, so neither target needs a clear.
void RawGlPasses::Draw(float time) {
    Gl& gl = *gl_;
    glBindFramebuffer(GL_FRAMEBUFFER, gl.scene_framebuffer);
    gl.scene.Use(time);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, gl.final_framebuffer);
    gl.final_pass.Use(time);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

std::unique_ptr<RawGlFrames> RawGlFrames::Create(const GlslProgram& scene,
                                                 const GlslProgram& final_pass) {
    std::unique_ptr<RawGlFrames> frames(new RawGlFrames());
    EGLDisplay display = SurfacelessDisplay();
    EGLContext context = display != EGL_NO_DISPLAY ? CoreContext(display) : EGL_NO_CONTEXT;
    if (context == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "raw GL: no surfaceless OpenGL 3.3 core context\n");
        return nullptr;
    }
    frames->display_ = display;
    frames->context_ = context;
    Scope scope(*frames);
    frames->passes_ = RawGlPasses::Create(scene, final_pass, false);
    if (!frames->passes_) return nullptr;
    return frames;
}

RawGlFrames::~RawGlFrames() {
    if (!context_) return;
    {
        Scope scope(*this);
        passes_.reset();
    }
    eglDestroyContext(display_, context_);
}

RawGlFrames::Scope::Scope(RawGlFrames& frames)
    : display_(eglGetCurrentDisplay()),
      context_(eglGetCurrentContext()),
      draw_(eglGetCurrentSurface(EGL_DRAW)),
      read_(eglGetCurrentSurface(EGL_READ)) {
    eglMakeCurrent(frames.display_, EGL_NO_SURFACE, EGL_NO_SURFACE, frames.context_);
}

RawGlFrames::Scope::~Scope() {
    if (context_ != EGL_NO_CONTEXT) eglMakeCurrent(display_, draw_, read_, context_);
}

void RawGlFrames::Frame(float time) {
    passes_->Draw(time);
    glFinish();
}

}  // namespace bench
