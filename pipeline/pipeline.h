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
    // Set only on request: c0.x holds still while paused, and otherwise runs
    // at `speed` seconds a second.
    bool paused = false;
    double speed = 1.0;
};

struct QuadVertex {
    float x, y, z, rhw;
    float u, v;
};

// The file LoadShaders compiles ("main.fx" in the working directory) and the
// size both passes draw at (FRAME_WIDTH x FRAME_HEIGHT): the host never
// changes them; an offline renderer may, before the first load.
extern const char* ShaderFile;
void SetFrameSize(UINT width, UINT height);
UINT FrameWidth();
UINT FrameHeight();

extern ShaderResourceHandles ShaderResources;
extern float ShaderConstants[SHADER_CONSTANT_REGISTERS * 4];
extern ShaderClockState ShaderClock;
extern QuadVertex FullScreenQuad[4];

void LoadShaders();
void ReleaseShaderResources();
void RenderFrame();

// The clock under the author's control; none of it is called unless asked.
void AdvanceShaderClock();
void PauseShaderClock(bool paused);
void SeekShaderClock(double seconds);
void SetShaderClockSpeed(double speed);

// Frames a second and milliseconds a frame over the last half second or
// so of begun frames, from the clock's samples; 0 before there is one.
struct FrameRateState {
    DWORD window_ms;
    int window_frames;
    double frames_per_second;
    double frame_ms;
};
extern FrameRateState FrameRate;

// True when the last load made every resource of ShaderResources.
bool ShadersLoaded();

// Writes the next frame, as it is presented, to a PNG file, and answers the
// request with the outcome (AnswerControlRequest). A newer request replaces
// one not yet written.
void RequestFrameShot(const char* path, HWND window, HWND answer_to);
