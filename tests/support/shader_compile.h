// D3DXCompileShaderFromFileA as the host calls it, with the buffers it returns
// copied out and released.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9_api.h"
#include "d3dx9_api.h"

namespace fixture {

struct CompiledShader {
    HRESULT hr = E_FAIL;
    std::vector<uint32_t> code;  // empty when no code buffer came back
    std::string messages;
};

// For ps_3_0, with the macros and include interface the caller passes, if any.
CompiledShader CompileShaderFile(const std::string& path, const char* entry, DWORD flags,
                                 const D3DXMACRO* defines = nullptr,
                                 ID3DXInclude* include = nullptr);

// `hlsl` as main.fx in a directory of this process's own (tests run side by
// side), compiled for ps_main as the host does.
CompiledShader CompileMainFx(const std::string& hlsl);

// CompileMainFx made into a pixel shader on `device`; nullptr, with the test
// failed, when either step fails.
IDirect3DPixelShader9* CreateShader(IDirect3DDevice9* device, const std::string& hlsl);

}  // namespace fixture
