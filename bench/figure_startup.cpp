// Start-up: process start to the first presented frame of the host's own
// entry function on a private X server, split into stages by the probes.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "clock.h"
#include "d3dx9/compile_client.h"
#include "figures.h"
#include "host_fixture.h"
#include "probes.h"
#include "self_run.h"
#include "xvfb_server.h"

int HostEntryPoint(int argc, char* argv[]);

namespace bench {

namespace {

constexpr int kRuns = 7;
constexpr double kStartUpTarget = 0.150;

double child_main_at = 0;

struct StartUpTimes {
    double spawned_at = 0;
    double main_at = 0;
    double window_done_at = 0;
    double load_started_at = 0;
    double load_done_at = 0;
    double front_end = 0;
    double presented_at = 0;
};

void PrintStartUp(const ProbeTimes& times) {
    std::printf("startup %.9f %.9f %.9f %.9f %.9f %.9f\n", child_main_at,
                times.create_window.last_ended_at, times.load_shaders.first_started_at,
                times.load_shaders.last_ended_at, times.hlsl_front_end.seconds,
                times.first_present_at);
}

bool ParseStartUp(const std::string& text, StartUpTimes* times) {
    const size_t at = text.find("startup ");
    return at != std::string::npos &&
           std::sscanf(text.c_str() + at, "startup %lf %lf %lf %lf %lf %lf", &times->main_at,
                       &times->window_done_at, &times->load_started_at, &times->load_done_at,
                       &times->front_end, &times->presented_at) == 6;
}

// One start of the bench as the host, from fork to its report.
bool StartOnce(const std::string& display, StartUpTimes* times) {
    times->spawned_at = Now();
    const std::string output = RunSelf({"startup-child"}, {"DISPLAY=" + display});
    return ParseStartUp(output, times);
}

}  // namespace

int RunStartUpChild(Report& report) {
    child_main_at = Now();
    // The report goes out on the first present; stdout is the bench's pipe.
    (void)report;
    SetProbesOn(true);
    EndAtFirstPresent(PrintStartUp);
    // As the host's process entry does.
    std::string problem;
    if (!stand_in::d3dx9::StartCompileWorker(&problem)) {
        std::fprintf(stderr, "Cannot start the shader compiler: %s\n", problem.c_str());
        return 1;
    }
    char name[] = "fxhost";
    char* argv[] = {name, nullptr};
    const int exit_code = HostEntryPoint(1, argv);
    std::fprintf(stderr, "the host ended (%d) before presenting a frame\n", exit_code);
    return 1;
}

void StartUp(Report& report) {
    fixture::XvfbServer server;
    if (!server.running()) {
        report.Target("start-up under 150 ms", false, "Xvfb did not start");
        return;
    }
    fixture::WorkingDirectory directory;
    directory.WriteShader(
        "float time : register(c0);\nsampler2D scene : register(s0);\n"
        "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.5, 1); }\n"
        "float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv); }\n");
    std::vector<StartUpTimes> runs;
    // The first start warms the disk cache and is not counted.
    for (int run = 0; run <= kRuns; ++run) {
        StartUpTimes times;
        if (!StartOnce(server.display_name(), &times)) {
            report.Target("start-up under 150 ms", false, "the host did not present a frame");
            return;
        }
        if (run > 0) runs.push_back(times);
    }
    auto median = [&](auto stage) {
        std::vector<double> values;
        for (const StartUpTimes& times : runs) values.push_back(stage(times));
        return Median(values) * 1000.0;
    };
    report.Figure("start-up exec, dynamic loading, static init",
                  median([](const StartUpTimes& t) { return t.main_at - t.spawned_at; }), "ms");
    report.Figure("start-up window (X connection, class, CreateWindowExA)",
                  median([](const StartUpTimes& t) { return t.window_done_at - t.main_at; }), "ms");
    report.Figure(
        "start-up device (Direct3DCreate9, CreateDevice, GLX context)",
        median([](const StartUpTimes& t) { return t.load_started_at - t.window_done_at; }), "ms");
    report.Figure("start-up shader load (both passes)",
                  median([](const StartUpTimes& t) { return t.load_done_at - t.load_started_at; }),
                  "ms");
    report.Figure("start-up   of which front end (worker start, HLSL to GLSL)",
                  median([](const StartUpTimes& t) { return t.front_end; }), "ms");
    report.Figure("start-up first frame (draw, JIT, present)",
                  median([](const StartUpTimes& t) { return t.presented_at - t.load_done_at; }),
                  "ms");
    const double total =
        median([](const StartUpTimes& t) { return t.presented_at - t.spawned_at; });
    report.Figure("start-up process start to first presented frame", total, "ms");
    report.Target("start-up under 150 ms", total < kStartUpTarget * 1000.0,
                  Format(total, 1) + " ms");
}

}  // namespace bench
