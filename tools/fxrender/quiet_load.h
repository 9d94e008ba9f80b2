// The host's load of the two shaders, with its lines on standard error and
// without the success line: a render's output is its frames and one summary.
#pragma once

namespace fxrender {

void LoadShadersQuietly();

}  // namespace fxrender
