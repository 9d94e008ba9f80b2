// OpenGL 3.3 core entry points, linked straight from glvnd's libOpenGL, which
// dispatches to whichever GLX or EGL context is current.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace stand_in::d3d9 {

// So that the next glGetError speaks about the calls that follow. Bounded:
// a lost context may report an error on every query.
inline void ClearGlErrors() {
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace stand_in::d3d9
