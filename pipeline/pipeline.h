// The shader pipeline: loading the two pixel shaders with the resources they
// draw into, and the two-pass frame with the shader clock.
#pragma once

#include "frame_size.h"
#include "host_platform.h"

struct ShaderResourceHandles {
    IDirect3DPixelShader9* scene_shader;
    IDirect3DPixelShader9* final_shader;
    IDirect3DTexture9* target_texture;
    IDirect3DSurface9* target_surface;
    IDirect3DSurface9* back_buffer;
};

enum { SHADER_CONSTANT_REGISTERS = 64 };

struct ShaderClockState {
    bool started;
    DWORD last_sample;  // timeGetTime, once started
};

struct QuadVertex {
    float x, y, z, rhw;
    float u, v;
};

extern ShaderResourceHandles ShaderResources;
extern float ShaderConstants[SHADER_CONSTANT_REGISTERS * 4];
extern ShaderClockState ShaderClock;
extern const QuadVertex FullScreenQuad[4];

void LoadShaders();
void ReleaseShaderResources();
void RenderFrame();
