// One .shader_test file from disk to its report, whatever goes wrong inside.
#pragma once

#include <filesystem>

#include "report.h"
#include "shader_compiler.h"

namespace conformance {

FileReport RunTestFile(const std::filesystem::path& path, const ShaderCompiler& compiler);

}  // namespace conformance
