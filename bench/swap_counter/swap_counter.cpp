// Preloaded into a program under measurement (the host's own binary or the
// bench's smallest program): counts the frames it presents, as swaps that
// returned, after a warm-up, writes "FRAMES SECONDS" to the file named in
// FXBENCH_SWAP_COUNT and ends the process. Both sides are counted by this
// same code, so neither is measured by its own account.
#include <GL/glx.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using SwapBuffers = void (*)(Display*, GLXDrawable);

double Now() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(const char* variable, double fallback) {
    const char* value = std::getenv(variable);
    return value ? std::atof(value) : fallback;
}

struct Count {
    double first_swap = -1;
    double started = -1;
    long frames = 0;
};

Count count;

void Finish(double now) {
    if (const char* path = std::getenv("FXBENCH_SWAP_COUNT")) {
        if (FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%ld %.9f\n", count.frames, now - count.started);
            std::fclose(file);
        }
    }
    _exit(0);
}

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static const auto real = reinterpret_cast<SwapBuffers>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    real(display, drawable);
    const double now = Now();
    if (count.first_swap < 0) count.first_swap = now;
    if (count.started < 0) {
        if (now - count.first_swap >= Seconds("FXBENCH_SWAP_WARM_UP", 0.5)) count.started = now;
        return;
    }
    ++count.frames;
    if (now - count.started >= Seconds("FXBENCH_SWAP_SECONDS", 1.0)) Finish(now);
}
