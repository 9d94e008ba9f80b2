// A current-able OpenGL 3.3 core context with the surface it presents to,
// made either on an X window (GLX) or with no display at all (EGL).
#pragma once

#include <memory>
#include <string>

#include "win32_api.h"

namespace stand_in::d3d9 {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool MakeCurrent() = 0;
    // Shows the default framebuffer; no-op where there is none.
    virtual void SwapBuffers() = 0;
    virtual void SetSwapInterval(int interval) = 0;
    // The client area's current size in pixels.
    virtual void DrawableSize(int* width, int* height) = 0;
    // False once the display connection is gone.
    virtual bool Alive() = 0;
    // Leaves this thread with no current context.
    virtual void ReleaseCurrent() = 0;
    // A context sharing this one's objects, with a small off-screen surface of
    // this one's format, for another thread; nullptr when none can be made.
    virtual std::unique_ptr<GlContext> CreateShared() = 0;
};

// nullptr when the window is not an X window or no suitable context exists,
// with `problem` naming what GLX refused.
std::unique_ptr<GlContext> CreateGlxContext(HWND window, std::string* problem);
// nullptr when EGL's surfaceless platform or a 3.3 core context is missing,
// with `problem` naming the step and EGL's error.
std::unique_ptr<GlContext> CreateEglContext(std::string* problem);

}  // namespace stand_in::d3d9
