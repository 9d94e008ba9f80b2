#include <cstdio>

#include "pipeline.h"
#include "shell.h"

float ShaderConstants[SHADER_CONSTANT_REGISTERS * 4] = {};
ShaderClockState ShaderClock = {false, 0};

// Pixel edges shifted by half a pixel: pixel centres sit at integer positions.
const QuadVertex FullScreenQuad[4] = {
    {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {FRAME_WIDTH - 0.5f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-0.5f, FRAME_HEIGHT - 0.5f, 0.0f, 1.0f, 0.0f, 1.0f},
    {FRAME_WIDTH - 0.5f, FRAME_HEIGHT - 0.5f, 0.0f, 1.0f, 1.0f, 1.0f},
};

static const DWORD QUAD_FVF = D3DFVF_XYZRHW | D3DFVF_TEX1;
static const DWORD CLEAR_ALL = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;

// c0.x follows wall-clock time; the unsigned difference survives the
// counter's wrap, and time of frames that never began is counted here.
static void AdvanceShaderClock() {
    if (!ShaderClock.started) {
        ShaderClock.last_sample = timeGetTime();
        ShaderClock.started = true;
    }
    const DWORD now = timeGetTime();
    const DWORD elapsed = static_cast<DWORD>(now - ShaderClock.last_sample);
    ShaderClock.last_sample = now;
    ShaderConstants[0] = static_cast<float>(ShaderConstants[0] + elapsed / 1000.0);
}

static void DrawQuad() {
    Shell.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, FullScreenQuad, sizeof(QuadVertex));
}

void RenderFrame() {
    if (GetAsyncKeyState(VK_F5)) LoadShaders();

    if (Shell.device->BeginScene() == S_OK) {
        if (!ShaderResources.scene_shader) {
            printf("Error : Pshader\n");
        } else {
            Shell.device->SetPixelShaderConstantF(0, ShaderConstants, SHADER_CONSTANT_REGISTERS);
            Shell.device->SetPixelShader(ShaderResources.scene_shader);
        }
        AdvanceShaderClock();

        Shell.device->SetRenderTarget(0, ShaderResources.target_surface);
        Shell.device->Clear(0, nullptr, CLEAR_ALL, 0x00000000, 1.0f, 0);
        Shell.device->SetFVF(QUAD_FVF);
        DrawQuad();

        Shell.device->SetRenderTarget(0, ShaderResources.back_buffer);
        Shell.device->Clear(0, nullptr, CLEAR_ALL, 0x00000000, 1.0f, 0);
        Shell.device->SetFVF(QUAD_FVF);
        Shell.device->SetTexture(0, ShaderResources.target_texture);
        Shell.device->SetPixelShader(ShaderResources.final_shader);
        DrawQuad();

        Shell.device->EndScene();
    }
    Shell.device->Present(nullptr, nullptr, nullptr, nullptr);
}
