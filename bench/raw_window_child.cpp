// The smallest program's window: an 800 x 600 GLX window on $DISPLAY with a
// double-buffered RGBA8 config, vsync off, the two passes drawn and swapped
// until the process is ended.
// The host's headers first: GL's headers define APIENTRY only when unset.
#include <GL/glx.h>

#include <cstdio>

#include "clock.h"
#include "d3d9/gl_api.h"
#include "file_text.h"
#include "pipeline.h"
#include "raw_gl_frames.h"

namespace bench {

namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);

// Any double-buffered RGBA8 window config: the first is as good as any.
GLXFBConfig ChooseConfig(Display* display) {
    const int attributes[] = {
        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DOUBLEBUFFER, True, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    const GLXFBConfig chosen = count > 0 ? configs[0] : nullptr;
    if (configs) XFree(configs);
    return chosen;
}

}  // namespace

int RunRawWindowChild(const std::string& glsl_directory) {
    Display* display = XOpenDisplay(nullptr);
    GLXFBConfig config = display ? ChooseConfig(display) : nullptr;
    XVisualInfo* visual = config ? glXGetVisualFromFBConfig(display, config) : nullptr;
    auto create = reinterpret_cast<CreateContextAttribs>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    if (!visual || !create) {
        std::fprintf(stderr, "raw window: no GLX window config on $DISPLAY\n");
        return 1;
    }
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes window_attributes = {};
    window_attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window =
        XCreateWindow(display, root, 0, 0, FRAME_WIDTH, FRAME_HEIGHT, 0, visual->depth, InputOutput,
                      visual->visual, CWColormap, &window_attributes);
    XFree(visual);
    XMapWindow(display, window);
    const int context_attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                      3,
                                      GLX_CONTEXT_MINOR_VERSION_ARB,
                                      3,
                                      GLX_CONTEXT_PROFILE_MASK_ARB,
                                      GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                      None};
    GLXContext context = create(display, config, nullptr, True, context_attributes);
    if (!context || !glXMakeCurrent(display, window, context)) {
        std::fprintf(stderr, "raw window: no OpenGL 3.3 core context\n");
        return 1;
    }
    if (auto set = reinterpret_cast<SwapIntervalExt>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT"))))
        set(display, window, 0);
    const auto program = [&](const char* pass) {
        return GlslProgram{fixture::FileText(glsl_directory + "/" + pass + ".vert"),
                           fixture::FileText(glsl_directory + "/" + pass + ".frag")};
    };
    auto passes = RawGlPasses::Create(program("scene"), program("final"), true);
    if (!passes) return 1;
    const double start = Now();
    for (;;) {
        passes->Draw(static_cast<float>(Now() - start));
        glXSwapBuffers(display, window);
    }
}

}  // namespace bench
