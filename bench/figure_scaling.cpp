// Scaling: the host loop's frame rate with llvmpipe on two threads and on
// every core, each in a fresh process of the bench.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "figures.h"
#include "host_session.h"
#include "measure_fps.h"
#include "self_run.h"

namespace bench {

namespace {

constexpr double kSeconds = 2.0;
constexpr int kWarmUpFrames = 5;
const char* const kShaders[] = {"gradient", "raymarch64", "raymarch128_noise"};

// The fps a child reports; -1 when it reported none. `threads` 0: llvmpipe's default.
double ChildFps(const std::string& shader, int threads) {
    const std::string output =
        RunSelf({"fps", shader, std::to_string(kSeconds)},
                {threads > 0 ? "LP_NUM_THREADS=" + std::to_string(threads) : "LP_NUM_THREADS"});
    double fps = -1;
    const size_t at = output.find("fps: ");
    if (at != std::string::npos) std::sscanf(output.c_str() + at, "fps: %lf", &fps);
    return fps;
}

}  // namespace

int RunFpsChild(const std::string& shader, double seconds, Report& report) {
    HostSession host;
    if (!host.ok() || !host.Load(ShaderPath(shader))) return 1;
    report.Figure("fps", MeasureFps([&] { host.Frame(); }, seconds, kWarmUpFrames), "fps");
    return 0;
}

void Scaling(Report& report) {
    const unsigned cores = std::thread::hardware_concurrency();
    for (const char* shader : kShaders) {
        const double two = ChildFps(shader, 2);
        const double all = ChildFps(shader, 0);
        const std::string name = std::string("frame rate ") + shader;
        report.Figure(name + " LP_NUM_THREADS=2", two, "fps");
        report.Figure(name + " all " + std::to_string(cores) + " cores", all, "fps");
        report.Figure(name + " all cores / 2 threads", two > 0 ? all / two : 0, "ratio", 2);
    }
}

}  // namespace bench
