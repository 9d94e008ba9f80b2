// Reads a .shader_test file into its pixel-shader cases, with requirements
// and qualifiers already decided for shader model 3.0.
#pragma once

#include <string_view>

#include "test_file.h"

namespace conformance {

TestFile ParseTestFile(std::string_view text);

}  // namespace conformance
