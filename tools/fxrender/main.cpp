// fxrender: renders main.fx as the host draws it, without a window and with
// the shader clock set exactly, to PNG files, raw frames or a video.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame_output.h"
#include "fxhost_version.h"
#include "offline_device.h"
#include "pipeline.h"
#include "quiet_load.h"
#include "progress.h"
#include "render_options.h"

namespace {

int Fail(const std::string& problem, int exit_code) {
    std::fprintf(stderr, "fxrender: %s\n", problem.c_str());
    return exit_code;
}

int Render(const fxrender::RenderOptions& options, int frames_fd) {
    fxrender::OfflineDevice device(options.width, options.height);
    if (!device.ok()) return Fail(device.problem(), 1);
    ShaderFile = options.shader_file.c_str();
    fxrender::LoadShadersQuietly();
    if (!ShadersLoaded()) return 1;

    fxrender::OpenFailure failure;
    std::unique_ptr<fxrender::FrameOutput> output =
        fxrender::OpenFrameOutput(options, frames_fd, &failure);
    if (!output) return Fail(failure.problem, failure.exit_code);

    // The clock stands still at the value each frame asks for: the frame
    // draws what the host draws at that c0.x, however long it takes.
    PauseShaderClock(true);
    fxrender::Progress progress(options.frame_count, options.output);
    long done = 0;
    for (; done < options.frame_count; ++done) {
        SeekShaderClock(options.first_time + double(done) / options.fps);
        RenderFrame();
        fxrender::Picture picture;
        if (!device.ReadPicture(&picture)) {
            output->Finish();
            return Fail("frame " + std::to_string(done) + ": the picture cannot be read back", 1);
        }
        if (!output->Write(done, std::move(picture))) break;
        progress.Update(done + 1);
    }
    const std::string problem = output->Finish();
    if (!problem.empty()) return Fail(problem, 1);
    progress.Finish(done, options.width, options.height);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    fxrender::RenderOptions options;
    fxrender::CommandLineProblem problem;
    if (!fxrender::ParseRenderOptions(argc, argv, &options, &problem)) {
        std::fprintf(stderr, "fxrender: %s\n%s", problem.line.c_str(),
                     problem.show_usage ? fxrender::UsageSynopsis().c_str() : "");
        return 2;
    }
    if (options.help) {
        std::fputs(fxrender::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("fxrender %s\n", FXHOST_VERSION);
        return 0;
    }
    // A reader that goes away is a write error, not a signal.
    signal(SIGPIPE, SIG_IGN);
    // Standard output carries frames, or nothing; what the pipeline prints
    // goes to standard error.
    const int frames_fd = dup(1);
    dup2(2, 1);
    const int exit_code = Render(options, frames_fd);
    close(frames_fd);
    return exit_code;
}
