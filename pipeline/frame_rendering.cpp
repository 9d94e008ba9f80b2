#include <cstdio>

#include "frame_shot.h"
#include "pipeline.h"
#include "shell.h"

float ShaderConstants[SHADER_CONSTANT_REGISTERS * 4] = {};

// Pixel edges shifted by half a pixel: pixel centres sit at integer positions.
QuadVertex FullScreenQuad[4] = {
    {-0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f},
    {FRAME_WIDTH - 0.5f, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
    {-0.5f, FRAME_HEIGHT - 0.5f, 0.0f, 1.0f, 0.0f, 1.0f},
    {FRAME_WIDTH - 0.5f, FRAME_HEIGHT - 0.5f, 0.0f, 1.0f, 1.0f, 1.0f},
};

static UINT frame_width = FRAME_WIDTH;
static UINT frame_height = FRAME_HEIGHT;

void SetFrameSize(UINT width, UINT height) {
    frame_width = width;
    frame_height = height;
    const float right = width - 0.5f;
    const float bottom = height - 0.5f;
    FullScreenQuad[1].x = right;
    FullScreenQuad[3].x = right;
    FullScreenQuad[2].y = bottom;
    FullScreenQuad[3].y = bottom;
}

UINT FrameWidth() { return frame_width; }
UINT FrameHeight() { return frame_height; }

static const DWORD QUAD_FVF = D3DFVF_XYZRHW | D3DFVF_TEX1;
static const DWORD CLEAR_ALL = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;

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
        WriteRequestedFrameShot();
    }
    Shell.device->Present(nullptr, nullptr, nullptr, nullptr);
}
