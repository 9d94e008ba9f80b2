#include "pipeline.h"

ShaderClockState ShaderClock = {false, 0};
FrameRateState FrameRate = {0, 0, 0.0, 0.0};

static const DWORD FRAME_RATE_WINDOW_MS = 500;

static void CountFrame(DWORD elapsed) {
    FrameRate.window_ms += elapsed;
    FrameRate.window_frames += 1;
    if (FrameRate.window_ms < FRAME_RATE_WINDOW_MS) return;
    FrameRate.frames_per_second = FrameRate.window_frames * 1000.0 / FrameRate.window_ms;
    FrameRate.frame_ms = static_cast<double>(FrameRate.window_ms) / FrameRate.window_frames;
    FrameRate.window_ms = 0;
    FrameRate.window_frames = 0;
}

// c0.x follows wall-clock time; the unsigned difference survives the
// counter's wrap, and time of frames that never began is counted here. The
// sample moves on while paused, so that play resumes from the paused value.
void AdvanceShaderClock() {
    if (!ShaderClock.started) {
        ShaderClock.last_sample = timeGetTime();
        ShaderClock.started = true;
    }
    const DWORD now = timeGetTime();
    const DWORD elapsed = static_cast<DWORD>(now - ShaderClock.last_sample);
    ShaderClock.last_sample = now;
    CountFrame(elapsed);
    if (ShaderClock.paused) return;
    ShaderConstants[0] =
        static_cast<float>(ShaderConstants[0] + elapsed / 1000.0 * ShaderClock.speed);
}

void PauseShaderClock(bool paused) { ShaderClock.paused = paused; }

void SeekShaderClock(double seconds) { ShaderConstants[0] = static_cast<float>(seconds); }

void SetShaderClockSpeed(double speed) { ShaderClock.speed = speed; }
