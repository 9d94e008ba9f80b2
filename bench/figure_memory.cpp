// Memory: resident set size over 10 s of frames and over 1,000 reloads, with
// the device's live GL objects; growth past a warmed-up baseline is a leak.
#include <malloc.h>

#include <fstream>
#include <string>

#include "clock.h"
#include "figures.h"
#include "host_session.h"
#include "pipeline.h"
#include "shell.h"
#include "stand_in_testing.h"

namespace bench {

namespace {

constexpr double kBaselineSeconds = 1.0;
constexpr double kRunSeconds = 10.0;
constexpr int kBaselineReloads = 100;
constexpr int kReloads = 1000;
// Allocator noise: pages the heap keeps but does not return.
constexpr double kGrowthToleranceKib = 1024;

double ResidentKib(const std::string& process = "self") {
    std::ifstream status("/proc/" + process + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib;
        }
        std::getline(status, key);
    }
    return -1;
}

}  // namespace

void MemoryGrowth(Report& report) {
    // glibc raises its mmap threshold each time a large block is freed, so that
    // later blocks of that size stay in the heap: resident memory then swings by
    // several MiB between runs (the driver's big buffers) with nothing leaked.
    // A fixed threshold makes it follow what is allocated.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    HostSession host;
    if (!host.ok() || !host.Load(ShaderPath("raymarch64"))) {
        report.Target("no memory growth", false, "the shader did not load");
        return;
    }
    const double start = Now();
    while (Now() - start < kBaselineSeconds) host.Frame();
    const double after_warm_up = ResidentKib();
    while (Now() - start < kRunSeconds) host.Frame();
    const double after_run = ResidentKib();

    if (!host.Load(ShaderPath("gradient"))) {
        report.Target("no memory growth", false, "the reload shader did not load");
        return;
    }
    // Each reload after an edit, so that each one compiles.
    const std::string source = host.source();
    const auto edit_and_reload = [&](int i) {
        host.Save(source + "// edit " + std::to_string(i) + "\n");
        host.Reload();
    };
    for (int i = 0; i < kBaselineReloads; ++i) edit_and_reload(i);
    const std::string worker = std::to_string(stand_in::testing::CompilerWorkerPid());
    const double after_baseline_reloads = ResidentKib();
    const double worker_after_baseline = ResidentKib(worker);
    const int gl_objects_before = stand_in::testing::LiveGlObjectCount(Shell.device);
    for (int i = kBaselineReloads; i < kReloads; ++i) edit_and_reload(i);
    const double after_reloads = ResidentKib();
    const double worker_after_reloads = ResidentKib(worker);
    const int gl_objects_after = stand_in::testing::LiveGlObjectCount(Shell.device);

    const double mib = 1024.0;
    report.Figure("resident memory after 1 s", after_warm_up / mib, "MiB");
    report.Figure("resident memory after 10 s", after_run / mib, "MiB");
    report.Figure("resident memory after 100 reloads", after_baseline_reloads / mib, "MiB");
    report.Figure("resident memory after 1000 reloads", after_reloads / mib, "MiB");
    report.Figure("resident growth from 1 s to 10 s", after_run - after_warm_up, "KiB", 0);
    report.Figure("resident growth from 100 to 1000 reloads",
                  after_reloads - after_baseline_reloads, "KiB", 0);
    report.Figure("compile worker resident growth from 100 to 1000 reloads",
                  worker_after_reloads - worker_after_baseline, "KiB", 0);
    report.Figure("live GL objects after 100 and 1000 reloads",
                  gl_objects_after - gl_objects_before, "objects more", 0);
    report.Target("no memory growth over 10 s", after_run - after_warm_up < kGrowthToleranceKib,
                  Format(after_run - after_warm_up, 0) + " KiB");
    report.Target("no memory growth over 1000 reloads",
                  after_reloads - after_baseline_reloads < kGrowthToleranceKib &&
                      worker_after_reloads - worker_after_baseline < kGrowthToleranceKib &&
                      gl_objects_after == gl_objects_before,
                  Format(after_reloads - after_baseline_reloads, 0) + " KiB, worker " +
                      Format(worker_after_reloads - worker_after_baseline, 0) + " KiB, " +
                      std::to_string(gl_objects_after - gl_objects_before) + " GL objects");
}

}  // namespace bench
