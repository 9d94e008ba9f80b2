// Compile CPU time: both entry points of the 200-line shader through the
// compile call the worker makes (stand_in::compile_service::CompileHlslFile on the file
// relative to its directory, with the worker's heap), timed with the
// process's CPU clock. Each child is a fresh process: its first pair is the
// cold figure, the pairs after it, each on a newly edited file, the warm one.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "compile_service/compile_heap.h"
#include "compile_service/hlsl_compiler.h"
#include "figures.h"
#include "file_text.h"
#include "host_fixture.h"
#include "self_run.h"
#include "shader_edits.h"

namespace bench {

namespace {

constexpr int kChildren = 11;
constexpr int kWarmPairsPerChild = 20;
constexpr double kTargetSeconds = 0.001;
// The host's flags: D3DXSHADER_OPTIMIZATION_LEVEL3 | D3DXSHADER_PREFER_FLOW_CONTROL.
constexpr uint32_t kHostFlags = 0x8400;

double CpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Both entry points as the worker compiles them after a save; false when
// either fails, which makes the figure meaningless.
bool CompilePair(double* seconds) {
    const double start = CpuSeconds();
    const bool scene =
        stand_in::compile_service::CompileHlslFile("main.fx", "ps_main", "ps_3_0", kHostFlags).ok;
    const bool final_pass =
        stand_in::compile_service::CompileHlslFile("main.fx", "ps_main_f", "ps_3_0", kHostFlags).ok;
    *seconds = CpuSeconds() - start;
    return scene && final_pass;
}

std::string Milliseconds(double seconds) { return Format(seconds * 1e3, 3) + " ms"; }

}  // namespace

int RunCompileCpuChild(int warm_pairs) {
    const std::string source = fixture::FileText(ShaderPath("reload200"));
    fixture::WorkingDirectory directory;  // and the compiles run in it, as the worker's do
    stand_in::compile_service::KeepHeapBetweenCompiles();  // as the worker keeps it
    // Serials from the process id: no two children compile the same text.
    int serial = static_cast<int>(getpid()) * (warm_pairs + 1);
    for (int pair = 0; pair <= warm_pairs; ++pair) {
        directory.WriteShader(Edited(source, serial++));
        double seconds = 0;
        if (!CompilePair(&seconds)) {
            std::printf("failed\n");
            return 1;
        }
        std::printf("%s: %.9f\n", pair == 0 ? "cold" : "warm", seconds);
    }
    return 0;
}

void CompileCpu(Report& report) {
    std::vector<double> cold;
    std::vector<double> warm;
    for (int child = 0; child < kChildren; ++child) {
        std::istringstream lines(
            RunSelf({"compile-child", std::to_string(kWarmPairsPerChild)}, {}));
        std::string kind;
        double seconds = 0;
        while (lines >> kind >> seconds) (kind == "cold:" ? cold : warm).push_back(seconds * 1e3);
    }
    if (cold.size() != kChildren || warm.size() != kChildren * kWarmPairsPerChild) {
        report.Target("compile CPU of both entry points of reload200.fx within 1 ms", false,
                      "the children did not compile it");
        return;
    }
    report.Spread("compile CPU, both entry points of reload200.fx: first in a fresh process", cold,
                  "ms", 3);
    report.Spread("compile CPU, both entry points of reload200.fx: each after an edit", warm, "ms",
                  3);
    const double cold_seconds = Median(cold) * 1e-3;
    const double warm_seconds = Median(warm) * 1e-3;
    report.Target("compile CPU of both entry points of reload200.fx within 1 ms, after an edit",
                  warm_seconds <= kTargetSeconds, Milliseconds(warm_seconds));
    report.Target(
        "compile CPU of both entry points of reload200.fx within 1 ms, first in a process",
        cold_seconds <= kTargetSeconds, Milliseconds(cold_seconds));
}

}  // namespace bench
