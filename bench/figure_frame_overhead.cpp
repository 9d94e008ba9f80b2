// Frame overhead: the host's loop against raw GL drawing the same passes,
// rounds alternating so both sides see the same machine load.
#include <algorithm>
#include <vector>

#include "figures.h"
#include "host_session.h"
#include "measure_fps.h"
#include "raw_gl_frames.h"

namespace bench {

namespace {

constexpr int kRounds = 5;
constexpr double kRoundSeconds = 0.6;
constexpr int kWarmUpFrames = 3;
constexpr double kOverheadTarget = 0.03;
const char* const kShaders[] = {"gradient", "raymarch64", "raymarch128_noise"};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

std::string ShaderPath(const std::string& name)
{
    return std::string(BENCH_SHADERS_DIR) + "/" + name + ".fx";
}

void FrameOverhead(Report& report)
{
    HostSession host;
    for (const char* shader : kShaders) {
        if (!host.ok() || !host.Load(ShaderPath(shader))) {
            report.Target(std::string("frame overhead ") + shader, false, "did not load");
            continue;
        }
        auto raw = RawGlFrames::Create(host.scene_glsl(), host.final_glsl());
        if (!raw) {
            report.Target(std::string("frame overhead ") + shader, false, "raw GL did not build");
            continue;
        }
        std::vector<double> host_fps;
        std::vector<double> raw_fps;
        for (int round = 0; round < kRounds; ++round) {
            host_fps.push_back(MeasureFps([&] { host.Frame(); }, kRoundSeconds, kWarmUpFrames));
            // The raw side runs at the host's current shader time.
            RawGlFrames::Scope scope(*raw);
            float time = host.shader_time();
            raw_fps.push_back(MeasureFps([&] { raw->Frame(time += 1.0f / 60); }, kRoundSeconds,
                                         kWarmUpFrames));
        }
        const double host_median = Median(host_fps);
        const double raw_median = Median(raw_fps);
        const double ratio = host_median / raw_median;
        const std::string name = std::string("frame rate ") + shader;
        report.Figure(name + " host", host_median, "fps");
        report.Figure(name + " raw GL", raw_median, "fps");
        report.Figure(name + " host / raw GL", ratio, "ratio", 3);
        report.Target("frame overhead " + std::string(shader) + " within 3 %",
                      ratio >= 1.0 - kOverheadTarget, Format((1.0 - ratio) * 100, 1) + " %");
    }
}

}  // namespace bench
