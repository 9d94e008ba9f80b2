// Timing probes around the calls a reload and a start-up go through, linked
// in with `ld --wrap` so the host and the layer stay untouched: the layer's
// calls into the GL driver, its D3DX and window entry points, and the host's
// LoadShaders. Off, each probe is one branch.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Accumulated wall time of one kind of call while probes are on.
struct CallTime {
    double seconds = 0;
    int calls = 0;
    double first_started_at = 0;  // monotonic seconds
    double last_ended_at = 0;
};

struct ProbeTimes {
    CallTime hlsl_front_end;      // D3DXCompileShaderFromFileA
    CallTime driver_compile;      // glCompileShader + glLinkProgram
    CallTime draw_calls;          // glDrawArrays, where llvmpipe JITs a new program
    CallTime load_shaders;        // the host's LoadShaders
    CallTime create_window;       // CreateWindowExA
    CallTime create_direct3d;     // Direct3DCreate9
    double first_present_at = 0;  // monotonic seconds when the first swap returned
};

void SetProbesOn(bool on);
void ResetProbes();
const ProbeTimes& Probes();

// When set, the first glXSwapBuffers reports the start-up and ends the process.
void EndAtFirstPresent(void (*report)(const ProbeTimes& times));

// Every source handed to glShaderSource, in order, kept while capturing.
void SetSourceCapture(bool on);
std::vector<std::string> CapturedSources();

}  // namespace bench
