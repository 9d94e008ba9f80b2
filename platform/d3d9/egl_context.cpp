// A GL 3.3 core context with no display and no surface, through Mesa's
// surfaceless EGL platform, for headless devices.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <memory>
#include <string>

#include "d3d9/gl_context.h"

namespace stand_in::d3d9 {

namespace {

constexpr int kHeadlessWidth = 800;
constexpr int kHeadlessHeight = 600;

bool HasExtension(const char* extensions, const char* name) {
    if (!extensions) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

const char* EglErrorName(EGLint error) {
    switch (error) {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
        default: return "an unknown EGL error";
    }
}

// The step that failed, with the error EGL recorded for it.
std::string Failure(const char* step) {
    return std::string("EGL: ") + step + " (" + EglErrorName(eglGetError()) + ")";
}

const EGLint kContextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};

class EglContext final : public GlContext {
public:
    EglContext(EGLDisplay display, EGLConfig config, EGLContext context)
        : display_(display), config_(config), context_(context) {}
    // NOTE: the display is left initialized: every surfaceless context shares
    // one EGLDisplay, and eglTerminate would take the others down with it.
    ~EglContext() override {
        if (eglGetCurrentContext() == context_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }

    bool MakeCurrent() override {
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    void SwapBuffers() override {}
    void SetSwapInterval(int) override {}
    void DrawableSize(int* width, int* height) override {
        *width = kHeadlessWidth;
        *height = kHeadlessHeight;
    }
    bool Alive() override { return true; }
    void ReleaseCurrent() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    std::unique_ptr<GlContext> CreateShared() override {
        EGLContext shared = eglCreateContext(display_, config_, context_, kContextAttributes);
        if (shared == EGL_NO_CONTEXT) return nullptr;
        return std::make_unique<EglContext>(display_, config_, shared);
    }

private:
    EGLDisplay display_;
    EGLConfig config_;
    EGLContext context_;
};

EGLDisplay SurfacelessDisplay(std::string* problem) {
    const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(client_extensions, "EGL_EXT_platform_base") ||
        !HasExtension(client_extensions, "EGL_MESA_platform_surfaceless")) {
        *problem =
            Failure("the surfaceless platform (EGL_MESA_platform_surfaceless) is not available");
        return EGL_NO_DISPLAY;
    }
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) {
        *problem = Failure("eglGetPlatformDisplayEXT is missing");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display =
        get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        *problem = Failure("cannot initialize the surfaceless display");
        return EGL_NO_DISPLAY;
    }
    if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        *problem =
            Failure("contexts without a surface (EGL_KHR_surfaceless_context) are not supported");
        return EGL_NO_DISPLAY;
    }
    return display;
}

}  // namespace

std::unique_ptr<GlContext> CreateEglContext(std::string* problem) {
    EGLDisplay display = SurfacelessDisplay(problem);
    if (display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *problem = Failure("desktop OpenGL is not available through EGL");
        return nullptr;
    }
    const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0,
                                        EGL_NONE};
    EGLConfig config = nullptr;
    EGLint config_count = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &config_count) ||
        config_count < 1) {
        *problem = Failure("no OpenGL-renderable config");
        return nullptr;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, kContextAttributes);
    if (context == EGL_NO_CONTEXT) {
        *problem = Failure("cannot create an OpenGL 3.3 core context");
        return nullptr;
    }
    return std::make_unique<EglContext>(display, config, context);
}

}  // namespace stand_in::d3d9
