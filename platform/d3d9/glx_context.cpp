// OpenGL 3.3 core on an X window made by the window manager stand-in.
// The layer's own headers first: GL's headers define APIENTRY only when unset.
#include "d3d9/gl_context.h"
#include "win32/window_native.h"
#include "win32/x11_connection.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace stand_in {

namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned);
using SwapIntervalSgi = int (*)(int);

bool HasExtension(Display* display, const char* name)
{
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions)
        return false;
    size_t length = std::strlen(name);
    for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length) {
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

template <typename Function>
Function Load(const char* name)
{
    return reinterpret_cast<Function>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

// The window was made with a GLX visual; find the double-buffered config behind it.
GLXFBConfig ConfigOfWindow(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return nullptr;
    VisualID visual = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, DefaultScreen(display), &count);
    GLXFBConfig chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i) {
        int id = 0;
        int double_buffered = 0;
        int render_type = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &id);
        glXGetFBConfigAttrib(display, configs[i], GLX_DOUBLEBUFFER, &double_buffered);
        glXGetFBConfigAttrib(display, configs[i], GLX_RENDER_TYPE, &render_type);
        if (VisualID(id) == visual && double_buffered && (render_type & GLX_RGBA_BIT))
            chosen = configs[i];
    }
    if (configs)
        XFree(configs);
    return chosen;
}

GLXContext CreateContext33(Display* display, GLXFBConfig config)
{
    if (!HasExtension(display, "GLX_ARB_create_context"))
        return nullptr;
    auto create = Load<CreateContextAttribs>("glXCreateContextAttribsARB");
    if (!create)
        return nullptr;
    // Core first; some drivers give 3.3 only as a compatibility profile.
    std::vector<int> profiles = {GLX_CONTEXT_CORE_PROFILE_BIT_ARB};
    if (HasExtension(display, "GLX_ARB_create_context_profile"))
        profiles.push_back(GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB);
    for (int profile : profiles) {
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                                  GLX_CONTEXT_PROFILE_MASK_ARB, profile, None};
        // A refused version comes back as an X error, not only as null.
        wm::XErrorTrap trap(display);
        GLXContext context = create(display, config, nullptr, True, attributes);
        if (!trap.Failed() && context)
            return context;
        if (context)
            glXDestroyContext(display, context);
    }
    return nullptr;
}

class GlxContext final : public GlContext {
public:
    GlxContext(HWND window, Display* display, Window xid, GLXContext context)
        : window_(window), display_(display), xid_(xid), context_(context)
    {
        has_ext_swap_control_ = HasExtension(display, "GLX_EXT_swap_control");
        has_mesa_swap_control_ = HasExtension(display, "GLX_MESA_swap_control");
        has_sgi_swap_control_ = HasExtension(display, "GLX_SGI_swap_control");
    }

    ~GlxContext() override
    {
        if (!wm::X11DisplayIsOpen(display_))
            return;
        if (glXGetCurrentContext() == context_)
            glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, context_);
    }

    bool MakeCurrent() override
    {
        return DrawableUsable() && glXMakeCurrent(display_, xid_, context_);
    }

    void SwapBuffers() override
    {
        if (DrawableUsable())
            glXSwapBuffers(display_, xid_);
    }

    void SetSwapInterval(int interval) override
    {
        if (!DrawableUsable())
            return;
        if (has_ext_swap_control_) {
            if (auto set = Load<SwapIntervalExt>("glXSwapIntervalEXT"))
                set(display_, xid_, interval);
        } else if (has_mesa_swap_control_) {
            if (auto set = Load<SwapIntervalMesa>("glXSwapIntervalMESA"))
                set(unsigned(interval));
        } else if (has_sgi_swap_control_ && interval > 0) {
            // NOTE: GLX_SGI_swap_control rejects 0, so pacing cannot be turned off with it.
            if (auto set = Load<SwapIntervalSgi>("glXSwapIntervalSGI"))
                set(interval);
        }
    }

    void DrawableSize(int* width, int* height) override
    {
        XWindowAttributes attributes = {};
        if (DrawableUsable() && XGetWindowAttributes(display_, xid_, &attributes)) {
            size_width_ = attributes.width;
            size_height_ = attributes.height;
        }
        if (width)
            *width = size_width_;
        if (height)
            *height = size_height_;
    }

    bool Alive() override { return !DisplayConnectionLost(); }

private:
    // The window can go before the context does; then X calls on it would fail.
    bool DrawableUsable() const
    {
        Display* display = nullptr;
        unsigned long xid = 0;
        return GetX11Window(window_, &display, &xid) && display == display_ && xid == xid_;
    }

    HWND window_;
    Display* display_;
    Window xid_;
    GLXContext context_;
    bool has_ext_swap_control_ = false;
    bool has_mesa_swap_control_ = false;
    bool has_sgi_swap_control_ = false;
    int size_width_ = 0;
    int size_height_ = 0;
};

}  // namespace

std::unique_ptr<GlContext> CreateGlxContext(HWND window)
{
    Display* display = nullptr;
    unsigned long xid = 0;
    if (!GetX11Window(window, &display, &xid))
        return nullptr;
    GLXFBConfig config = ConfigOfWindow(display, xid);
    if (!config) {
        std::fprintf(stderr, "The window's visual has no double-buffered RGBA GLX config.\n");
        return nullptr;
    }
    GLXContext context = CreateContext33(display, config);
    if (!context) {
        std::fprintf(stderr, "The X server's GLX gives no OpenGL 3.3 context.\n");
        return nullptr;
    }
    return std::make_unique<GlxContext>(window, display, xid, context);
}

}  // namespace stand_in
