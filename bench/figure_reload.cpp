// Reload latency: F5 to the first finished frame of the edited 200-line
// shader, split by the probes into the host's stages and the driver's. Every
// reload follows an edit, timed two ways: F5 a moment after the save (the
// author's hand moving to the key), and F5 in the same instant as the save.
#include <algorithm>
#include <string>
#include <vector>

#include "clock.h"
#include "figures.h"
#include "host_session.h"
#include "probes.h"
#include "shader_edits.h"
#include "stand_in_testing.h"

namespace bench {

namespace {

constexpr int kWarmUpReloads = 3;
constexpr int kMeasuredReloads = 15;
constexpr double kHostStagesTarget = 0.010;
// Less than a person takes from saving to pressing F5.
constexpr double kSaveToKeySeconds = 0.3;
// What F5 may cost beyond the frame it brings, once the save is that far back.
constexpr double kBeyondOneFrameTarget = 0.005;
// HLSL to GLSL of both entry points in the worker, when F5 comes with the save:
// from the request's arrival to the answer's leaving.
constexpr double kCompileTarget = 0.001;
constexpr char kIncluded[] = "scene.inc";

struct ReloadStages {
    double front_end, resource_rebuild;            // the host and the layer
    double in_worker;                              // of the front end
    double driver_compile, first_draw_jit, frame;  // the GL driver
    double total;
    double host() const { return front_end + resource_rebuild; }
};

constexpr int kSettlingFrames = 5;

// The draws of an ordinary frame, to take out of the first frame's draw time;
// the frames right after a reload still see the driver compile.
double SteadyDrawSeconds(HostSession& host) {
    for (int i = 0; i < kSettlingFrames; ++i) host.Frame();
    ResetProbes();
    SetProbesOn(true);
    host.Frame();
    SetProbesOn(false);
    return Probes().draw_calls.seconds;
}

ReloadStages TimeOneReload(HostSession& host, double steady_draws) {
    ResetProbes();
    SetProbesOn(true);
    const double worker_before = stand_in::testing::SecondsInWorker();
    const double start = Now();
    host.Reload();
    const double total = Now() - start;
    SetProbesOn(false);
    const ProbeTimes& times = Probes();
    ReloadStages stages;
    stages.front_end = times.hlsl_front_end.seconds;
    stages.in_worker = stand_in::testing::SecondsInWorker() - worker_before;
    stages.driver_compile = times.driver_compile.seconds;
    stages.resource_rebuild = times.load_shaders.seconds - stages.front_end - stages.driver_compile;
    stages.first_draw_jit = std::max(0.0, times.draw_calls.seconds - steady_draws);
    // Drawing the final pass waits for the scene pass: the steady draws are
    // the frame's rendering.
    stages.frame = total - times.load_shaders.seconds - stages.first_draw_jit;
    stages.total = total;
    return stages;
}

// The run of median total, so that its stages add up to what is shown.
ReloadStages MedianRun(std::vector<ReloadStages> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const ReloadStages& a, const ReloadStages& b) { return a.total < b.total; });
    return runs[runs.size() / 2];
}

struct ReloadSeries {
    ReloadStages median;
    std::vector<double> front_end_ms, in_worker_ms;  // every run's
    int compiles_answered_ahead;
};

// Each edit saved by `save`.
template <typename Save>
ReloadSeries TimeEditedReloads(HostSession& host, const std::string& source, int* serial,
                               double save_to_key, Save save) {
    const double steady_draws = SteadyDrawSeconds(host);
    const int ahead_before = stand_in::testing::CompilesAnsweredAhead();
    std::vector<ReloadStages> runs;
    ReloadSeries series;
    for (int i = 0; i < kMeasuredReloads; ++i) {
        save(Edited(source, (*serial)++));
        for (const double saved = Now(); Now() - saved < save_to_key;) host.Frame();
        runs.push_back(TimeOneReload(host, steady_draws));
        series.front_end_ms.push_back(runs.back().front_end * 1000.0);
        series.in_worker_ms.push_back(runs.back().in_worker * 1000.0);
    }
    series.median = MedianRun(runs);
    series.compiles_answered_ahead = stand_in::testing::CompilesAnsweredAhead() - ahead_before;
    return series;
}

}  // namespace

void ReloadLatency(Report& report) {
    HostSession host;
    if (!host.ok() || !host.Load(ShaderPath("reload200"))) {
        report.Target("reload latency", false, "the 200-line shader did not load");
        return;
    }
    const std::string source = host.source();
    int serial = static_cast<int>(Now() * 1000.0) % 1000000;
    for (int i = 0; i < kWarmUpReloads; ++i) {
        host.Save(Edited(source, serial++));
        host.Reload();
    }
    const auto save_main = [&](const std::string& text) { host.Save(text); };
    const ReloadSeries after_save =
        TimeEditedReloads(host, source, &serial, kSaveToKeySeconds, save_main);
    const ReloadSeries at_save = TimeEditedReloads(host, source, &serial, 0.0, save_main);
    // The same shader #included by main.fx, and the edits saved to it alone.
    const auto save_included = [&](const std::string& text) { host.Save(kIncluded, text); };
    save_included(Edited(source, serial++));
    host.Save("#include \"" + std::string(kIncluded) + "\"\n");
    host.Reload();
    const ReloadSeries included =
        TimeEditedReloads(host, source, &serial, kSaveToKeySeconds, save_included);

    const double ms = 1000.0;
    const ReloadStages& median = after_save.median;
    report.Figure(
        "reload front end (D3DX compile, HLSL to GLSL in the worker: compiled ahead "
        "after the save, so the round trip)",
        median.front_end * ms, "ms", 2);
    report.Figure("reload compiles answered from the ahead compile",
                  after_save.compiles_answered_ahead,
                  ("of " + std::to_string(2 * kMeasuredReloads)).c_str(), 0);
    report.Figure("reload resource rebuild (release, blob, programs set up, target)",
                  median.resource_rebuild * ms, "ms", 2);
    report.Figure("reload host stages total", median.host() * ms, "ms", 2);
    report.Figure("reload driver compile and link", median.driver_compile * ms, "ms", 2);
    report.Figure("reload driver first-draw JIT (first draw beyond a steady one)",
                  median.first_draw_jit * ms, "ms", 2);
    report.Figure("reload frame rendering (both passes, as any frame)", median.frame * ms, "ms", 2);
    report.Figure("reload F5 to first frame (run of median total)", median.total * ms, "ms", 2);
    report.Figure("reload driver share",
                  (median.driver_compile + median.first_draw_jit) / median.total * 100, "%", 1);

    const ReloadStages& cold = at_save.median;
    report.Spread("reload at the save: front end (HLSL to GLSL on the key press)",
                  at_save.front_end_ms, "ms", 2);
    report.Spread("reload at the save: of which in the worker (arrival to answer)",
                  at_save.in_worker_ms, "ms", 2);
    report.Figure("reload at the save: resource rebuild", cold.resource_rebuild * ms, "ms", 2);
    report.Figure("reload at the save: host stages total", cold.host() * ms, "ms", 2);
    report.Figure("reload at the save: driver compile and link", cold.driver_compile * ms, "ms", 2);
    report.Figure("reload at the save: driver first-draw JIT", cold.first_draw_jit * ms, "ms", 2);
    report.Figure("reload at the save: frame rendering", cold.frame * ms, "ms", 2);
    report.Figure("reload at the save: F5 to first frame", cold.total * ms, "ms", 2);

    report.Figure("reload F5 0.3 s after saving an included file: F5 to first frame",
                  included.median.total * ms, "ms", 2);
    report.Figure("reload after saving an included file: compiles answered ahead",
                  included.compiles_answered_ahead,
                  ("of " + std::to_string(2 * kMeasuredReloads)).c_str(), 0);

    report.Target("reload F5 after saving an included file as quick as after saving main.fx",
                  included.median.total <= median.total + kBeyondOneFrameTarget,
                  Format(included.median.total * ms, 1) + " ms against " +
                      Format(median.total * ms, 1) + " ms");
    report.Target("reload at the save: both entry points compiled within 1 ms in the worker",
                  Median(at_save.in_worker_ms) <= kCompileTarget * ms,
                  Format(Median(at_save.in_worker_ms), 2) + " ms, the median; " +
                      Format(Median(at_save.front_end_ms), 2) +
                      " ms with the transport and the host's checks");
    report.Target("reload host stages under 10 ms (F5 after the save)",
                  median.host() < kHostStagesTarget, Format(median.host() * ms, 2) + " ms");
    report.Target("reload F5 0.3 s after the save to first frame within one frame + 5 ms",
                  median.total <= median.frame + kBeyondOneFrameTarget,
                  Format(median.total * ms, 1) + " ms against a frame of " +
                      Format(median.frame * ms, 1) + " ms");
}

}  // namespace bench
