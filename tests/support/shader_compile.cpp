#include "shader_compile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace fixture {

CompiledShader CompileShaderFile(const std::string& path, const char* entry, DWORD flags,
                                 const D3DXMACRO* defines, ID3DXInclude* include) {
    CompiledShader out;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    out.hr = D3DXCompileShaderFromFileA(path.c_str(), defines, include, entry, "ps_3_0", flags,
                                        &code, &errors, nullptr);
    if (code) {
        const auto* words = static_cast<const uint32_t*>(code->GetBufferPointer());
        out.code.assign(words, words + code->GetBufferSize() / 4);
        code->Release();
    }
    if (errors) {
        out.messages = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return out;
}

CompiledShader CompileMainFx(const std::string& hlsl) {
    const std::string path = "/tmp/fxhost-shader-" + std::to_string(getpid()) + "-main.fx";
    std::ofstream(path, std::ios::binary) << hlsl;
    CompiledShader out = CompileShaderFile(path, "ps_main", 0);
    std::remove(path.c_str());
    return out;
}

IDirect3DPixelShader9* CreateShader(IDirect3DDevice9* device, const std::string& hlsl) {
    const CompiledShader compiled = CompileMainFx(hlsl);
    EXPECT_EQ(compiled.hr, S_OK) << compiled.messages;
    if (compiled.code.empty()) return nullptr;
    IDirect3DPixelShader9* shader = nullptr;
    EXPECT_EQ(device->CreatePixelShader(compiled.code.data(), &shader), S_OK);
    return shader;
}

}  // namespace fixture
