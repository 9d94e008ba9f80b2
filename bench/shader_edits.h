// The edit the reload figures make to the 200-line shader before each
// compile, so that no cache can answer from an earlier one.
#pragma once

#include <string>

namespace bench {

// `source` (bench/shaders/reload200.fx) with constants of both passes changed
// by `serial`: every serial gives other code, down to the GLSL.
std::string Edited(std::string source, int serial);

}  // namespace bench
