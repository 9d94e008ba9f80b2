// Allocation-free frames: heap allocations per steady-state frame of the
// host's loop made by the host and the layer, and the GL driver's beside
// them, with what raw GL costs the driver for the same frame.
#include "allocation_counter.h"
#include "figures.h"
#include "host_session.h"
#include "raw_gl_frames.h"

namespace bench {

namespace {

constexpr int kWarmUpFrames = 60;
constexpr int kCountedFrames = 300;
// The driver allocates in bursts now and then; a frame's share of one.
constexpr double kDriverNoise = 0.05;

struct PerFrame {
    double own;  // the host and the layer, on the frame thread
    double frame_thread;
    double all_threads;
};

template <typename Frame>
PerFrame CountPerFrame(Frame frame) {
    for (int i = 0; i < kWarmUpFrames; ++i) frame();
    const AllocationCounts before = CountAllocations();
    for (int i = 0; i < kCountedFrames; ++i) frame();
    const AllocationCounts after = CountAllocations();
    auto per_frame = [](uint64_t count) { return static_cast<double>(count) / kCountedFrames; };
    return {per_frame(after.this_thread_own - before.this_thread_own),
            per_frame(after.this_thread - before.this_thread),
            per_frame(after.all_threads - before.all_threads)};
}

}  // namespace

void AllocationFreeFrames(Report& report) {
    LocateOwnCode();
    HostSession host;
    if (!host.ok() || !host.Load(ShaderPath("gradient"))) {
        report.Target("allocation-free frames", false, "the shader did not load");
        return;
    }
    const PerFrame host_frames = CountPerFrame([&] { host.Frame(); });
    auto raw = RawGlFrames::Create(host.scene_glsl(), host.final_glsl());
    PerFrame raw_frames = {-1, -1, -1};
    if (raw) {
        RawGlFrames::Scope scope(*raw);
        float time = 0;
        raw_frames = CountPerFrame([&] { raw->Frame(time += 1.0f / 60); });
    }
    report.Figure("allocations per frame", host_frames.own, "allocations", 2);
    report.Figure("allocations per frame inside the GL driver (host loop)",
                  host_frames.all_threads - host_frames.own, "allocations", 2);
    report.Figure("allocations per frame inside the GL driver (raw GL, same passes)",
                  raw_frames.all_threads - raw_frames.own, "allocations", 2);
    report.Target("allocation-free frames (host and layer)", host_frames.own == 0,
                  Format(host_frames.own, 2) + " per frame");
    report.Target("the layer costs the driver no allocations beyond raw GL",
                  host_frames.all_threads - host_frames.own <=
                      raw_frames.all_threads - raw_frames.own + kDriverNoise,
                  Format(host_frames.all_threads - host_frames.own, 2) + " against " +
                      Format(raw_frames.all_threads - raw_frames.own, 2));
}

}  // namespace bench
