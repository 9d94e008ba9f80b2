// OpenGL 3.3 core on an X window made by the window manager stand-in: the
// device picks its framebuffer configuration and presents through a child
// window of that configuration's visual over the whole client area, so that
// the window itself needs no visual of OpenGL's.
#include <GL/glx.h>
#include <X11/Xutil.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/gl_context.h"
#include "win32/window_native.h"

namespace stand_in::d3d9 {

namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned);
using SwapIntervalSgi = int (*)(int);

bool HasExtension(Display* display, const char* name) {
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions) return false;
    size_t length = std::strlen(name);
    for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length) {
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

template <typename Function>
Function Load(const char* name) {
    return reinterpret_cast<Function>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

// RGBA8, double buffered, drawable on a window, with no depth or stencil
// buffer (the device's depth buffer is its own). A 24-bit visual is
// preferred: a 32-bit one would let a compositor blend the picture with
// whatever lies behind it.
GLXFBConfig ChooseConfig(Display* display) {
    // clang-format off
    const int attributes[] = {GLX_X_RENDERABLE,  True,          GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,   GLX_RGBA_BIT,  GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR,
                              GLX_RED_SIZE,      8,             GLX_GREEN_SIZE,    8,
                              GLX_BLUE_SIZE,     8,             GLX_ALPHA_SIZE,    8,
                              GLX_DOUBLEBUFFER,  True,          None};
    // clang-format on
    int count = 0;
    std::unique_ptr<GLXFBConfig, XFreeDeleter> configs(
        glXChooseFBConfig(display, DefaultScreen(display), attributes, &count));
    GLXFBConfig chosen = nullptr;
    int chosen_rank = 0;
    for (int i = 0; configs && i < count; ++i) {
        std::unique_ptr<XVisualInfo, XFreeDeleter> visual(
            glXGetVisualFromFBConfig(display, configs.get()[i]));
        if (!visual) continue;
        int depth_bits = 0;
        int stencil_bits = 0;
        glXGetFBConfigAttrib(display, configs.get()[i], GLX_DEPTH_SIZE, &depth_bits);
        glXGetFBConfigAttrib(display, configs.get()[i], GLX_STENCIL_SIZE, &stencil_bits);
        const int rank = (visual->depth == 24 ? 2 : 0) + (depth_bits + stencil_bits == 0 ? 1 : 0);
        if (!chosen || rank > chosen_rank) {
            chosen = configs.get()[i];
            chosen_rank = rank;
        }
    }
    return chosen;
}

// The child window the device presents through, or None.
Window CreatePresentWindow(Display* display, Window parent, GLXFBConfig config, int width,
                           int height, Colormap* colormap) {
    std::unique_ptr<XVisualInfo, XFreeDeleter> visual(glXGetVisualFromFBConfig(display, config));
    if (!visual) return None;
    *colormap = XCreateColormap(display, parent, visual->visual, AllocNone);
    XSetWindowAttributes attributes = {};
    attributes.colormap = *colormap;
    attributes.border_pixel = 0;
    // No background: between presents the window keeps the last picture.
    attributes.background_pixmap = None;
    win32::XErrorTrap trap(display);
    // No events selected: input reaches the top-level window as before.
    Window child = XCreateWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0,
                                 visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWBorderPixel | CWBackPixmap, &attributes);
    if (!trap.Failed() && child != None) {
        XMapWindow(display, child);
        return child;
    }
    XFreeColormap(display, *colormap);
    return None;
}

std::string XErrorName(Display* display, int code) {
    char text[128] = {};
    XGetErrorText(display, code, text, sizeof text);
    return text;
}

// The context, or nullptr with `problem` saying what GLX answered.
GLXContext CreateContext33(Display* display, GLXFBConfig config, GLXContext share,
                           std::string* problem) {
    if (!HasExtension(display, "GLX_ARB_create_context")) {
        *problem = "the X server's GLX lacks GLX_ARB_create_context";
        return nullptr;
    }
    auto create = Load<CreateContextAttribs>("glXCreateContextAttribsARB");
    if (!create) {
        *problem = "libGL has no glXCreateContextAttribsARB";
        return nullptr;
    }
    // Core first; some drivers give 3.3 only as a compatibility profile.
    std::vector<int> profiles = {GLX_CONTEXT_CORE_PROFILE_BIT_ARB};
    if (HasExtension(display, "GLX_ARB_create_context_profile"))
        profiles.push_back(GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB);
    *problem = "glXCreateContextAttribsARB gave no OpenGL 3.3 context";
    for (int profile : profiles) {
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  3,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  3,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  profile,
                                  None};
        // A refused version comes back as an X error, not only as null.
        win32::XErrorTrap trap(display);
        GLXContext context = create(display, config, share, True, attributes);
        if (!trap.Failed() && context) return context;
        if (trap.error_code() != 0)
            *problem = "glXCreateContextAttribsARB for OpenGL 3.3 failed: " +
                       XErrorName(display, trap.error_code());
        if (context) glXDestroyContext(display, context);
    }
    return nullptr;
}

// A context sharing the device's, current on a small pbuffer of the
// device's configuration, for work on a thread of its own.
class GlxPbufferContext final : public GlContext {
public:
    GlxPbufferContext(Display* display, GLXPbuffer pbuffer, GLXContext context)
        : display_(display), pbuffer_(pbuffer), context_(context) {}
    ~GlxPbufferContext() override {
        if (!win32::X11DisplayIsOpen(display_)) return;
        glXDestroyContext(display_, context_);
        glXDestroyPbuffer(display_, pbuffer_);
    }
    bool MakeCurrent() override {
        return Alive() && glXMakeContextCurrent(display_, pbuffer_, pbuffer_, context_);
    }
    void SwapBuffers() override {}
    void SetSwapInterval(int) override {}
    void DrawableSize(int* width, int* height) override {
        *width = kSize;
        *height = kSize;
    }
    bool Alive() override { return !win32::DisplayConnectionLost(); }
    void ReleaseCurrent() override {
        if (Alive()) glXMakeContextCurrent(display_, None, None, nullptr);
    }
    std::unique_ptr<GlContext> CreateShared() override { return nullptr; }

    static constexpr int kSize = 16;

private:
    Display* display_;
    GLXPbuffer pbuffer_;
    GLXContext context_;
};

// The window being presented to, with the child window the device draws in.
struct PresentWindow {
    HWND window;
    Window parent;
    Window child;
    Colormap colormap;
    int width;
    int height;
};

class GlxContext final : public GlContext {
public:
    GlxContext(Display* display, GLXFBConfig config, const PresentWindow& present,
               GLXContext context)
        : display_(display), config_(config), present_(present), context_(context) {
        has_ext_swap_control_ = HasExtension(display, "GLX_EXT_swap_control");
        has_mesa_swap_control_ = HasExtension(display, "GLX_MESA_swap_control");
        has_sgi_swap_control_ = HasExtension(display, "GLX_SGI_swap_control");
    }

    ~GlxContext() override {
        if (!win32::X11DisplayIsOpen(display_)) return;
        if (glXGetCurrentContext() == context_) glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, context_);
        // With the top-level window gone, the server has destroyed the child.
        if (DrawableUsable()) XDestroyWindow(display_, present_.child);
        XFreeColormap(display_, present_.colormap);
        XFlush(display_);
    }

    bool MakeCurrent() override {
        return DrawableUsable() && glXMakeCurrent(display_, present_.child, context_);
    }

    void SwapBuffers() override {
        if (DrawableUsable()) glXSwapBuffers(display_, present_.child);
    }

    void SetSwapInterval(int interval) override {
        if (!DrawableUsable()) return;
        if (has_ext_swap_control_) {
            if (auto set = Load<SwapIntervalExt>("glXSwapIntervalEXT"))
                set(display_, present_.child, interval);
        } else if (has_mesa_swap_control_) {
            if (auto set = Load<SwapIntervalMesa>("glXSwapIntervalMESA")) set(unsigned(interval));
        } else if (has_sgi_swap_control_ && interval > 0) {
            // NOTE: GLX_SGI_swap_control rejects 0, so pacing cannot be turned off with it.
            if (auto set = Load<SwapIntervalSgi>("glXSwapIntervalSGI")) set(interval);
        }
    }

    // The client area's size as the window manager stand-in last heard of
    // it, with no round trip to the server; the child follows it.
    void DrawableSize(int* width, int* height) override {
        int client_width = 0;
        int client_height = 0;
        if (DrawableUsable() &&
            win32::GetClientSize(present_.window, &client_width, &client_height) &&
            (client_width != present_.width || client_height != present_.height) &&
            client_width > 0 && client_height > 0) {
            XResizeWindow(display_, present_.child, unsigned(client_width),
                          unsigned(client_height));
            present_.width = client_width;
            present_.height = client_height;
        }
        *width = present_.width;
        *height = present_.height;
    }

    bool Alive() override { return !win32::DisplayConnectionLost(); }

    void ReleaseCurrent() override {
        if (DrawableUsable()) glXMakeCurrent(display_, None, nullptr);
    }

    std::unique_ptr<GlContext> CreateShared() override {
        if (!DrawableUsable()) return nullptr;
        const int attributes[] = {GLX_PBUFFER_WIDTH, GlxPbufferContext::kSize, GLX_PBUFFER_HEIGHT,
                                  GlxPbufferContext::kSize, None};
        GLXPbuffer pbuffer = 0;
        {
            win32::XErrorTrap trap(display_);
            pbuffer = glXCreatePbuffer(display_, config_, attributes);
            if (trap.Failed()) pbuffer = 0;
        }
        if (!pbuffer) return nullptr;
        std::string problem;
        GLXContext shared = CreateContext33(display_, config_, context_, &problem);
        if (!shared) {
            glXDestroyPbuffer(display_, pbuffer);
            return nullptr;
        }
        return std::make_unique<GlxPbufferContext>(display_, pbuffer, shared);
    }

private:
    // The window can go before the context does; then X calls on it would fail.
    bool DrawableUsable() const {
        Display* display = nullptr;
        unsigned long xid = 0;
        return win32::GetX11Window(present_.window, &display, &xid) && display == display_ &&
               xid == present_.parent;
    }

    Display* display_;
    GLXFBConfig config_;
    PresentWindow present_;
    GLXContext context_;
    bool has_ext_swap_control_ = false;
    bool has_mesa_swap_control_ = false;
    bool has_sgi_swap_control_ = false;
};

}  // namespace

std::unique_ptr<GlContext> CreateGlxContext(HWND window, std::string* problem) {
    Display* display = nullptr;
    unsigned long xid = 0;
    PresentWindow present{window, 0, None, None, 0, 0};
    if (!win32::GetX11Window(window, &display, &xid) ||
        !win32::GetClientSize(window, &present.width, &present.height)) {
        *problem = "the window is not an X window";
        return nullptr;
    }
    present.parent = xid;
    GLXFBConfig config = ChooseConfig(display);
    if (!config) {
        *problem = "the X server offers no double-buffered RGBA8 GLX config";
        return nullptr;
    }
    GLXContext context = CreateContext33(display, config, nullptr, problem);
    if (!context) return nullptr;
    present.child =
        CreatePresentWindow(display, xid, config, present.width, present.height, &present.colormap);
    if (present.child == None) {
        *problem = "the X server refused the window OpenGL presents through";
        glXDestroyContext(display, context);
        return nullptr;
    }
    return std::make_unique<GlxContext>(display, config, present, context);
}

}  // namespace stand_in::d3d9
