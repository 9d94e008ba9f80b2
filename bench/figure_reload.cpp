// Reload latency: F5 to the first finished frame of the reloaded 200-line
// shader, split by the probes into the host's stages and the driver's.
#include <algorithm>
#include <vector>

#include "clock.h"
#include "figures.h"
#include "host_session.h"
#include "probes.h"

namespace bench {

namespace {

constexpr int kWarmUpReloads = 3;
constexpr int kMeasuredReloads = 15;
constexpr double kHostStagesTarget = 0.010;

struct ReloadStages {
    double front_end, translation, resource_rebuild;  // the host and the layer
    double driver_compile, first_draw_jit, frame;     // the GL driver
    double total;
    double host() const { return front_end + translation + resource_rebuild; }
};

constexpr int kSettlingFrames = 5;

// The draws of an ordinary frame, to take out of the first frame's draw time;
// the frames right after a reload still see the driver compile.
double SteadyDrawSeconds(HostSession& host)
{
    for (int i = 0; i < kSettlingFrames; ++i)
        host.Frame();
    ResetProbes();
    SetProbesOn(true);
    host.Frame();
    SetProbesOn(false);
    return Probes().draw_calls.seconds;
}

ReloadStages TimeOneReload(HostSession& host, double steady_draws)
{
    ResetProbes();
    SetProbesOn(true);
    const double start = Now();
    host.Reload();
    const double total = Now() - start;
    SetProbesOn(false);
    const ProbeTimes& times = Probes();
    ReloadStages stages;
    stages.front_end = times.hlsl_front_end.seconds;
    stages.translation = times.translation.seconds;
    stages.driver_compile = times.driver_compile.seconds;
    stages.resource_rebuild = times.load_shaders.seconds - stages.front_end -
                              stages.translation - stages.driver_compile;
    stages.first_draw_jit = std::max(0.0, times.draw_calls.seconds - steady_draws);
    // Drawing the final pass waits for the scene pass: the steady draws are
    // the frame's rendering.
    stages.frame = total - times.load_shaders.seconds - stages.first_draw_jit;
    stages.total = total;
    return stages;
}

// The run of median total, so that its stages add up to what is shown.
ReloadStages MedianRun(std::vector<ReloadStages> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const ReloadStages& a, const ReloadStages& b) { return a.total < b.total; });
    return runs[runs.size() / 2];
}

}  // namespace

void ReloadLatency(Report& report)
{
    HostSession host;
    if (!host.ok() || !host.Load(ShaderPath("reload200"))) {
        report.Target("reload latency", false, "the 200-line shader did not load");
        return;
    }
    for (int i = 0; i < kWarmUpReloads; ++i)
        host.Reload();
    const double steady_draws = SteadyDrawSeconds(host);
    std::vector<ReloadStages> runs;
    for (int i = 0; i < kMeasuredReloads; ++i)
        runs.push_back(TimeOneReload(host, steady_draws));

    const double ms = 1000.0;
    const ReloadStages median = MedianRun(runs);
    const double front_end = median.front_end;
    const double translation = median.translation;
    const double rebuild = median.resource_rebuild;
    const double compile = median.driver_compile;
    const double jit = median.first_draw_jit;
    const double frame = median.frame;
    const double host_total = median.host();
    const double total = median.total;
    report.Figure("reload front end (D3DX compile, HLSL to SPIR-V, worker round trip)",
                  front_end * ms, "ms", 2);
    report.Figure("reload translation (SPIR-V to GLSL)", translation * ms, "ms", 2);
    report.Figure("reload resource rebuild (release, blob, programs set up, target)",
                  rebuild * ms, "ms", 2);
    report.Figure("reload host stages total", host_total * ms, "ms", 2);
    report.Figure("reload driver compile and link",
                  compile * ms, "ms", 2);
    report.Figure("reload driver first-draw JIT (first draw beyond a steady one)", jit * ms, "ms", 2);
    report.Figure("reload frame rendering (both passes, as any frame)", frame * ms, "ms", 2);
    report.Figure("reload F5 to first frame (run of median total)", total * ms, "ms", 2);
    report.Figure("reload driver share", (compile + jit) / total * 100, "%", 1);
    report.Target("reload host stages under 10 ms", host_total < kHostStagesTarget,
                  Format(host_total * ms, 2) + " ms");
}

}  // namespace bench
