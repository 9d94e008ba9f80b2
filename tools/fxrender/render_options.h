// fxrender's command line: what to render, at which clock values, and where
// the frames go.
#pragma once

#include <string>

namespace fxrender {

enum class OutputKind {
    kImages,  // one PNG, or a numbered sequence of them
    kRaw,     // RGBA8 frames on standard output
    kVideo,   // through ffmpeg
};

struct RenderOptions {
    std::string shader_file = "main.fx";
    // c0.x of frame i is first_time + i / fps, for i below frame_count.
    double first_time = 0.0;
    double fps = 60.0;
    long frame_count = 1;
    int width = 800;
    int height = 600;
    std::string output;
    OutputKind kind = OutputKind::kImages;
    bool help = false;
    bool version = false;
};

struct CommandLineProblem {
    std::string line;
    // An unknown option or a misplaced word, rather than a wrong value: the
    // usage follows the line.
    bool show_usage = false;
};

// Reads argv; false with the problem when it is not a valid command line
// (help and version requests are valid with nothing else).
bool ParseRenderOptions(int argc, char** argv, RenderOptions* options, CommandLineProblem* problem);

// The synopsis lines, then what each option does.
std::string UsageText();
std::string UsageSynopsis();

// The file name of frame `index` for an image output: the printf-style
// number in the pattern replaced, or the name itself for a single image.
std::string ImageFileName(const std::string& pattern, long index);

}  // namespace fxrender
