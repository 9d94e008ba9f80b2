// The devices' cache of programs made ready ahead of CreatePixelShader: a
// caller that has a shader's code before the host asks for it (the D3DX side,
// compiling a saved file ahead of F5) hands it over here, and the driver's
// compile and first draw of it are done on the side. CreatePixelShader takes
// the program ready for exactly the same code and links its own otherwise,
// so a hand-over that comes late or fails costs nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d9_api.h"

namespace stand_in {

// The format of the render target that a shader created from exactly `blob`
// last drew into, on any device; D3DFMT_UNKNOWN when none has drawn.
D3DFORMAT TargetFormatDrawnBy(const std::vector<uint32_t>& blob);

// From any thread: each device makes `blob`'s program ready to draw into a
// render target of `format`.
void PrepareProgram(const std::vector<uint32_t>& blob, D3DFORMAT format);

}  // namespace stand_in
