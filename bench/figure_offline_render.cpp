// Offline rendering: fxrender's frames per second on the bench shaders, to
// raw frames and to PNG files, beside the host drawing the same shader on an
// X display (vsync off) and in its own headless loop (no read-back, no
// encoding).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "counted_fps.h"
#include "figures.h"
#include "host_fixture.h"
#include "host_session.h"
#include "measure_fps.h"
#include "self_run.h"
#include "xvfb_server.h"

namespace bench {

namespace {

constexpr double kHostSeconds = 2.0;
constexpr int kWarmUpFrames = 5;
// Frames enough for about two seconds of each shader on a 15-core machine.
struct OfflineShader {
    const char* name;
    int seconds_at_60;
};
const OfflineShader kOfflineShaders[] = {
    {"gradient", 20}, {"raymarch64", 6}, {"raymarch128_noise", 1}};

// The rate fxrender's summary line gives; -1 when it gave none.
double FxrenderFps(const std::string& directory, int seconds, const std::string& output) {
    const std::string command = "cd '" + directory + "' && '" + OwnDirectory() +
                                "/fxrender' --from 0 --to " + std::to_string(seconds) + " -o '" +
                                output + "' 2>&1 >/dev/null";
    FILE* run = popen(command.c_str(), "r");
    if (!run) return -1;
    char line[512] = "";
    double fps = -1;
    while (std::fgets(line, sizeof line, run)) {
        const char* at = std::strstr(line, " s (");
        if (at) std::sscanf(at, " s (%lf fps)", &fps);
    }
    pclose(run);
    return fps;
}

}  // namespace

void OfflineRender(Report& report) {
    fixture::XvfbServer server;
    HostSession host;
    for (const OfflineShader& shader : kOfflineShaders) {
        const std::string name = std::string("fxrender ") + shader.name;
        const std::string target = name + " raw frames at least the host's rate on X";
        if (!host.ok() || !host.Load(ShaderPath(shader.name))) {
            report.Target(target, false, "did not load");
            continue;
        }
        const double drawn = MeasureFps([&] { host.Frame(); }, kHostSeconds, kWarmUpFrames);
        fixture::WorkingDirectory directory;
        std::filesystem::copy_file(ShaderPath(shader.name), directory.path() + "/main.fx");
        std::filesystem::create_directory(directory.path() + "/frames");
        const double raw = FxrenderFps(directory.path(), shader.seconds_at_60, "-");
        const double png = FxrenderFps(directory.path(), shader.seconds_at_60, "frames/%05d.png");
        const double on_x = server.running() ? CountedFps(OwnDirectory() + "/fxhost", {},
                                                          directory.path(), server.display_name())
                                             : 0;
        report.Figure(name + " host on X", on_x, "fps");
        report.Figure(name + " host headless loop", drawn, "fps");
        report.Figure(name + " raw frames", raw, "fps");
        report.Figure(name + " PNG files", png, "fps");
        report.Figure(name + " raw / host on X", on_x > 0 ? raw / on_x : 0, "ratio", 3);
        // The cheap shader is where reading back and encoding could show.
        if (&shader == &kOfflineShaders[0])
            report.Target(target, on_x > 0 && raw >= on_x, Format(on_x > 0 ? raw / on_x : 0, 3));
    }
}

}  // namespace bench
