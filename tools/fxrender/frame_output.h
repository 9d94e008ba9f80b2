// Where rendered frames go: PNG files, raw RGBA8 on standard output, or a
// video through Debian's ffmpeg.
#pragma once

#include <memory>
#include <string>

#include "picture.h"
#include "render_options.h"

namespace fxrender {

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    // Takes frame `index`; false once writing failed.
    virtual bool Write(long index, Picture picture) = 0;
    // Waits until every frame is out; an empty string, or what failed.
    virtual std::string Finish() = 0;
};

struct OpenFailure {
    std::string problem;
    int exit_code = 1;
};

// `frames_fd` is the standard output the process started with. nullptr with
// `failure` set when the output cannot be written at all.
std::unique_ptr<FrameOutput> OpenFrameOutput(const RenderOptions& options, int frames_fd,
                                             OpenFailure* failure);

}  // namespace fxrender
