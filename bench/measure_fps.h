// Frames per second of a frame function, the same for the host and raw GL.
#pragma once

#include "clock.h"

namespace bench {

// Over at least `seconds`, after `warm_up` frames.
template <typename Frame>
double MeasureFps(Frame frame, double seconds, int warm_up) {
    for (int i = 0; i < warm_up; ++i) frame();
    const double start = Now();
    int frames = 0;
    double elapsed = 0;
    do {
        frame();
        ++frames;
        elapsed = Now() - start;
    } while (elapsed < seconds);
    return frames / elapsed;
}

}  // namespace bench
