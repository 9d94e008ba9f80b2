#include <cstdio>

#include "pipeline.h"
#include "shell.h"

ShaderResourceHandles ShaderResources = {nullptr, nullptr, nullptr, nullptr, nullptr};

const char* ShaderFile = "main.fx";
static const char* const SHADER_PROFILE = "ps_3_0";
static const DWORD SHADER_FLAGS = D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL;

template <typename Handle>
static void ReleaseHandle(Handle*& handle) {
    if (handle) {
        handle->Release();
        handle = nullptr;
    }
}

// The compiler's text is bounded by its buffer size: a terminator is promised
// but not every compiler writes one.
static void PrintError(ID3DXBuffer* messages, const char* fallback) {
    const char* text = messages ? static_cast<const char*>(messages->GetBufferPointer()) : nullptr;
    const int size = messages ? static_cast<int>(messages->GetBufferSize()) : 0;
    if (text && size > 0 && text[0] != '\0')
        printf("Error : %.*s\n", size, text);
    else
        printf("Error : %s\n", fallback);
}

// Compiles one entry point and creates its pixel shader; false (after
// printing the reason) when either step fails.
static bool LoadPixelShader(const char* entry, const char* compile_failure,
                            const char* create_failure, IDirect3DPixelShader9*& shader) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* messages = nullptr;
    HRESULT result = D3DXCompileShaderFromFileA(ShaderFile, nullptr, nullptr, entry, SHADER_PROFILE,
                                                SHADER_FLAGS, &code, &messages, nullptr);
    bool loaded = false;
    if (result != S_OK || !code) {
        PrintError(messages, compile_failure);
    } else if (Shell.device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                               &shader) != S_OK) {
        shader = nullptr;
        PrintError(messages, create_failure);
    } else {
        loaded = true;
    }
    ReleaseHandle(code);
    ReleaseHandle(messages);
    return loaded;
}

bool ShadersLoaded() {
    return ShaderResources.scene_shader && ShaderResources.final_shader &&
           ShaderResources.target_texture && ShaderResources.target_surface &&
           ShaderResources.back_buffer;
}

void ReleaseShaderResources() {
    ReleaseHandle(ShaderResources.target_texture);
    ReleaseHandle(ShaderResources.target_surface);
    ReleaseHandle(ShaderResources.back_buffer);
    ReleaseHandle(ShaderResources.scene_shader);
    ReleaseHandle(ShaderResources.final_shader);
}

void LoadShaders() {
    ReleaseShaderResources();

    if (!LoadPixelShader("ps_main", "main.fx: ps_main does not compile",
                         "main.fx: the device cannot create the ps_main shader",
                         ShaderResources.scene_shader))
        return;
    if (!LoadPixelShader("ps_main_f", "main.fx: ps_main_f does not compile",
                         "main.fx: the device cannot create the ps_main_f shader",
                         ShaderResources.final_shader))
        return;

    printf("Load Shader.\n");

    Shell.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &ShaderResources.back_buffer);
    Shell.device->CreateTexture(FrameWidth(), FrameHeight(), 1, D3DUSAGE_RENDERTARGET,
                                D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                &ShaderResources.target_texture, nullptr);
    // Without the texture there is no level-0 surface to take.
    if (!ShaderResources.target_texture) {
        printf("Error : %s: cannot create the %u x %u float render target\n", ShaderFile,
               FrameWidth(), FrameHeight());
        return;
    }
    ShaderResources.target_texture->GetSurfaceLevel(0, &ShaderResources.target_surface);

    Shell.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    Shell.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    Shell.device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    Shell.device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    Shell.device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}
