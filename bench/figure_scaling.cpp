// Scaling: the host loop's frame rate with llvmpipe on two threads and on
// every core, each in a fresh process of the bench.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "figures.h"
#include "host_session.h"
#include "measure_fps.h"

namespace bench {

namespace {

constexpr double kSeconds = 2.0;
constexpr int kWarmUpFrames = 5;
const char* const kShaders[] = {"gradient", "raymarch64", "raymarch128_noise"};

// The fps a child reports; -1 when it reported none. `threads` 0: llvmpipe's default.
double ChildFps(const std::string& shader, int threads)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (threads > 0)
            setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        else
            unsetenv("LP_NUM_THREADS");
        const std::string seconds = std::to_string(kSeconds);
        execl("/proc/self/exe", "fxbench", "fps", shader.c_str(), seconds.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double fps = -1;
    const size_t at = output.find("fps: ");
    if (pid > 0 && at != std::string::npos)
        std::sscanf(output.c_str() + at, "fps: %lf", &fps);
    return fps;
}

}  // namespace

int RunFpsChild(const std::string& shader, double seconds, Report& report)
{
    HostSession host;
    if (!host.ok() || !host.Load(ShaderPath(shader)))
        return 1;
    report.Figure("fps", MeasureFps([&] { host.Frame(); }, seconds, kWarmUpFrames), "fps");
    return 0;
}

void Scaling(Report& report)
{
    const unsigned cores = std::thread::hardware_concurrency();
    for (const char* shader : kShaders) {
        const double two = ChildFps(shader, 2);
        const double all = ChildFps(shader, 0);
        const std::string name = std::string("frame rate ") + shader;
        report.Figure(name + " LP_NUM_THREADS=2", two, "fps");
        report.Figure(name + " all " + std::to_string(cores) + " cores", all, "fps");
        report.Figure(name + " all cores / 2 threads", two > 0 ? all / two : 0, "ratio", 2);
    }
}

}  // namespace bench
