// The process entry of the host's binary, in the place of the C runtime's
// start-up on Windows: runs the host's entry function and returns its exit
// code, except that a run whose display went away under its window ends with
// a failure code; the host ends such a run in order, as it does any quit, or
// the watchdog ends it when Xlib blocks for good after the loss. The compile
// worker starts first, so that its start-up overlaps the host's; a host whose
// worker cannot run does not start, as a Windows program missing its D3DX
// library does not.
#include <cstdio>
#include <string>

#include "d3dx9/compile_client.h"
#include "win32/display_loss_watchdog.h"
#include "win32/window_native.h"

int HostEntryPoint(int argc, char* argv[]);

namespace {

constexpr int kStartFailedExitCode = 1;
constexpr int kDisplayLostExitCode = 3;

}  // namespace

int main(int argc, char* argv[]) {
    std::string problem;
    if (!stand_in::d3dx9::StartCompileWorker(&problem)) {
        std::fprintf(stderr, "Cannot start the shader compiler: %s\n", problem.c_str());
        return kStartFailedExitCode;
    }
    stand_in::win32::ArmDisplayLossWatchdog(kDisplayLostExitCode);
    const int exit_code = HostEntryPoint(argc, argv);
    if (exit_code == 0 && stand_in::win32::DisplayConnectionLost()) return kDisplayLostExitCode;
    return exit_code;
}
