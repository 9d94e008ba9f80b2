/*
 * Runs a program with a swap counter preloaded, then divides the frames by the seconds read from
 * its result file.
 */
#include "counted_fps.h"

#include <cstdio>
#include <fstream>

#include "self_run.h"

namespace bench {

namespace {
constexpr const char* kWindowWarmUpSeconds = "0.5";
constexpr const char* kWindowSeconds = "1.2";
}  // namespace

double CountedFps(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& directory, const std::string& display) {
    const std::string count_file = directory + "/swap-count";
    // A file left by an earlier run would otherwise pass for this run's result.
    std::remove(count_file.c_str());
    RunProgram(
        program, arguments,
        {"DISPLAY=" + display, "LD_PRELOAD=" + OwnDirectory() + "/libfxbench_swap_counter.so",
         "FXBENCH_SWAP_COUNT=" + count_file,
         std::string("FXBENCH_SWAP_WARM_UP=") + kWindowWarmUpSeconds,
         std::string("FXBENCH_SWAP_SECONDS=") + kWindowSeconds, "vblank_mode=0"},
        directory);
    long frames = 0;
    double seconds = 0;
    // If the file is missing, seconds stays 0 and so does the rate; 72 frames in 1.2 s give 60.
    std::ifstream(count_file) >> frames >> seconds;
    return seconds > 0 ? frames / seconds : 0;
}

}  // namespace bench
