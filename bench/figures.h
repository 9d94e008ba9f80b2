// The figures `make bench` prints, one function each, and the child modes
// the bench runs itself in for figures that need a fresh process.
#pragma once

#include <string>

#include "report.h"

namespace bench {

// Where the bench's shaders are, and the named one in it.
std::string ShaderPath(const std::string& name);

void FrameOverhead(Report& report);
void ReloadLatency(Report& report);
void StartUp(Report& report);
void AllocationFreeFrames(Report& report);
void MemoryGrowth(Report& report);
void Scaling(Report& report);
void CompileCpu(Report& report);
void OfflineRender(Report& report);

// Child: prints `fps: VALUE` for the shader's host loop.
int RunFpsChild(const std::string& shader, double seconds, Report& report);
// Child: runs the host's entry function under $DISPLAY up to its first
// presented frame and prints the start-up stages.
int RunStartUpChild(Report& report);
// Child: compiles both entry points of the 200-line shader after an edit, once
// and then `warm_pairs` times more, and prints the CPU time of each pair
// (`cold: SECONDS` for the first, then `warm: SECONDS`).
int RunCompileCpuChild(int warm_pairs);

}  // namespace bench
