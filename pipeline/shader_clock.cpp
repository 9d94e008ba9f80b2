#include "pipeline.h"

ShaderClockState ShaderClock = {false, 0};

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
    if (ShaderClock.paused) return;
    ShaderConstants[0] =
        static_cast<float>(ShaderConstants[0] + elapsed / 1000.0 * ShaderClock.speed);
}

void PauseShaderClock(bool paused) { ShaderClock.paused = paused; }

void SeekShaderClock(double seconds) { ShaderConstants[0] = static_cast<float>(seconds); }

void SetShaderClockSpeed(double speed) { ShaderClock.speed = speed; }
