/*
 * Shows a running frame counter on standard error when that is a terminal, and one closing summary
 * line in either case. Rates are averages since construction, so the object should be made just
 * before the first frame.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace fxrender {

namespace {
// Fast enough to look alive, slow enough not to cost anything.
constexpr double kShowEvery = 0.2;
}  // namespace

Progress::Progress(long frame_count, std::string output)
    : frame_count_(frame_count),
      output_(std::move(output)),
      terminal_(isatty(2) == 1),
      start_(std::chrono::steady_clock::now()) {}

double Progress::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Update(long done) {
    // A log file gets no counter, and a single frame has nothing to count.
    if (!terminal_ || frame_count_ < 2) return;
    const double seconds = Seconds();
    if (seconds - last_shown_ < kShowEvery) return;
    last_shown_ = seconds;
    const double rate = seconds > 0 ? done / seconds : 0;
    // After 50 of 200 frames in 10 s the rate is 5 frames a second, which leaves 30 s. The zero
    // checks avoid dividing by zero.
    const double left = rate > 0 ? (frame_count_ - done) / rate : 0;
    std::fprintf(stderr, "\rfxrender: frame %ld of %ld, %.1f fps, %.0f s left   ", done,
                 frame_count_, rate, left);
    std::fflush(stderr);
}

void Progress::Finish(long done, int width, int height) {
    const double seconds = Seconds();
    // Wipes the counter, which ended without a newline, so the summary starts on a clear line.
    if (terminal_ && last_shown_ >= 0) std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr, "fxrender: %ld frame%s of %dx%d in %.2f s (%.1f fps) to %s\n", done,
                 done == 1 ? "" : "s", width, height, seconds, seconds > 0 ? done / seconds : 0.0,
                 output_.c_str());
}

}  // namespace fxrender
