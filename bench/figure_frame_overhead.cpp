// Frame rates: the host against the smallest program that shows the same
// picture, side by side in alternating rounds so both see the same machine
// load. On an X display the bench starts itself, the host's own binary and
// the smallest program's window are each counted by the same preloaded swap
// counter; with no display, the host's loop and the raw passes run in this
// process.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "counted_fps.h"
#include "figures.h"
#include "host_session.h"
#include "measure_fps.h"
#include "raw_gl_frames.h"
#include "self_run.h"
#include "xvfb_server.h"

namespace bench {

namespace {

constexpr int kRounds = 5;
constexpr double kRoundSeconds = 0.6;
constexpr int kWarmUpFrames = 3;
constexpr double kWindowTarget = 0.99;
const char* const kShaders[] = {"gradient", "raymarch64", "raymarch128_noise"};

struct Sides {
    std::vector<double> host;
    std::vector<double> raw;
    // Round by round: each round's two sides ran under the same load.
    std::vector<double> Ratios() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < host.size() && i < raw.size(); ++i)
            ratios.push_back(raw[i] > 0 ? host[i] / raw[i] : 0);
        return ratios;
    }
};

class ScratchDirectory {
public:
    ScratchDirectory() {
        char name[] = "/tmp/fxbench-XXXXXX";
        if (mkdtemp(name)) path_ = name;
    }
    ~ScratchDirectory() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(path_ + "/" + name) << text;
    }

private:
    std::string path_;
};

Sides OnTheXDisplay(const HostSession& host, const std::string& display) {
    ScratchDirectory host_directory;
    host_directory.Write("main.fx", host.source());
    ScratchDirectory glsl;
    glsl.Write("scene.vert", host.scene_glsl().vertex);
    glsl.Write("scene.frag", host.scene_glsl().pixel);
    glsl.Write("final.vert", host.final_glsl().vertex);
    glsl.Write("final.frag", host.final_glsl().pixel);
    Sides sides;
    for (int round = 0; round < kRounds; ++round) {
        sides.raw.push_back(CountedFps(OwnDirectory() + "/fxbench", {"raw-window", glsl.path()},
                                       glsl.path(), display));
        sides.host.push_back(
            CountedFps(OwnDirectory() + "/fxhost", {}, host_directory.path(), display));
    }
    return sides;
}

Sides Headless(HostSession& host) {
    Sides sides;
    auto raw = RawGlFrames::Create(host.scene_glsl(), host.final_glsl());
    if (!raw) return sides;
    for (int round = 0; round < kRounds; ++round) {
        sides.host.push_back(MeasureFps([&] { host.Frame(); }, kRoundSeconds, kWarmUpFrames));
        // The raw side runs at the host's current shader time.
        RawGlFrames::Scope scope(*raw);
        float time = host.shader_time();
        sides.raw.push_back(
            MeasureFps([&] { raw->Frame(time += 1.0f / 60); }, kRoundSeconds, kWarmUpFrames));
    }
    return sides;
}

void ReportSides(Report& report, const std::string& name, const Sides& sides) {
    report.Spread(name + " host", sides.host, "fps");
    report.Spread(name + " smallest program", sides.raw, "fps");
    report.Spread(name + " host / smallest program", sides.Ratios(), "ratio", 3);
}

}  // namespace

std::string ShaderPath(const std::string& name) {
    return std::string(BENCH_SHADERS_DIR) + "/" + name + ".fx";
}

void FrameOverhead(Report& report) {
    fixture::XvfbServer server;
    HostSession host;
    for (const char* shader : kShaders) {
        const std::string target = std::string("frame rate ") + shader + " on X at least " +
                                   Format(kWindowTarget, 2) + " x the smallest program";
        if (!host.ok() || !host.Load(ShaderPath(shader))) {
            report.Target(target, false, "did not load");
            continue;
        }
        const std::string name = std::string("frame rate ") + shader;
        ReportSides(report, name + " headless", Headless(host));
        if (!server.running()) {
            report.Target(target, false, "Xvfb did not start");
            continue;
        }
        const Sides on_x = OnTheXDisplay(host, server.display_name());
        ReportSides(report, name + " on X", on_x);
        const double ratio = Median(on_x.Ratios());
        report.Target(target, ratio >= kWindowTarget, Format(ratio, 3));
    }
}

}  // namespace bench
