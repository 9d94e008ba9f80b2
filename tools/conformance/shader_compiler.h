// Compiling a case's HLSL the way the host does: from a file on disk,
// through D3DXCompileShaderFromFileA, as ps_3_0 with the host's flags.
#pragma once

#include <string>
#include <vector>

#include "d3d9_api.h"

namespace conformance {

struct CompiledShader {
    bool ok = false;
    std::vector<DWORD> code;
    std::string messages;  // errors on failure; warnings, if any, on success
};

class ShaderCompiler {
public:
    // Source files go to a fresh directory under the system's temporary one,
    // removed with the object.
    ShaderCompiler();
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    // `name` becomes the file name the messages refer to.
    CompiledShader Compile(const std::string& name, const std::string& source) const;

private:
    std::string directory_;
};

}  // namespace conformance
