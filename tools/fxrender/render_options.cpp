#include "render_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace fxrender {

namespace {

constexpr int kLargestSide = 16384;
// A day of frames at 1000 fps; more is a mistyped number.
constexpr double kMostFrames = 86400.0 * 1000.0;

bool ReadNumber(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(*value);
}

bool ReadSize(const std::string& text, int* width, int* height) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    }
    const long w = std::strtol(text.substr(0, x).c_str(), nullptr, 10);
    const long h = std::strtol(text.substr(x + 1).c_str(), nullptr, 10);
    if (w < 1 || h < 1 || w > kLargestSide || h > kLargestSide || x > 6 || text.size() - x - 1 > 6)
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    }
    return true;
}

// Where the frame number goes in a pattern: the position of its one
// conversion, "%d" with an optional 0 flag and width; npos when there is none;
// false when the pattern holds anything else after a '%'.
bool FindNumberConversion(const std::string& pattern, size_t* at, size_t* length) {
    *at = std::string::npos;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
        if (j >= pattern.size() || pattern[j] != 'd' || j - i > 3 || *at != std::string::npos)
            return false;
        *at = i;
        *length = j + 1 - i;
        i = j;
    }
    return true;
}

struct TimeArguments {
    bool time = false, from = false, to = false;
    double time_value = 0, from_value = 0, to_value = 0;
};

bool Settle(const TimeArguments& times, bool fps_given, RenderOptions* options,
            std::string* problem) {
    if (times.time && (times.from || times.to)) {
        *problem = "--time renders one frame; it does not go with --from and --to";
        return false;
    }
    if (times.time) {
        if (fps_given && options->kind == OutputKind::kImages) {
            *problem = "--fps goes with --from and --to";
            return false;
        }
        options->first_time = times.time_value;
        options->frame_count = 1;
        return true;
    }
    if (!times.from || !times.to) {
        *problem = "say when: --time T, or --from A --to B";
        return false;
    }
    if (!(times.to_value > times.from_value)) {
        *problem = "--to must be later than --from";
        return false;
    }
    const double frames = std::ceil((times.to_value - times.from_value) * options->fps - 1e-9);
    if (frames > kMostFrames) {
        *problem = "more than " + std::to_string(long(kMostFrames)) + " frames";
        return false;
    }
    options->first_time = times.from_value;
    options->frame_count = frames < 1 ? 1 : long(frames);
    return true;
}

bool SettleOutput(RenderOptions* options, std::string* problem) {
    const std::string& output = options->output;
    if (output.empty()) {
        *problem =
            "say where the frames go: -o FILE.png, -o 'frames/%05d.png', -o FILE.mp4 or -o -";
        return false;
    }
    if (output == "-") {
        options->kind = OutputKind::kRaw;
        return true;
    }
    if (!EndsWith(output, ".png")) {
        options->kind = OutputKind::kVideo;
        return true;
    }
    options->kind = OutputKind::kImages;
    size_t at = 0, length = 0;
    if (!FindNumberConversion(output, &at, &length)) {
        *problem = output + ": a pattern holds one frame number such as %05d (and %% for a %)";
        return false;
    }
    if (at == std::string::npos && options->frame_count > 1) {
        *problem = output + " names one image; " + std::to_string(options->frame_count) +
                   " frames need a numbered pattern such as frames/%05d.png";
        return false;
    }
    return true;
}

}  // namespace

bool ParseRenderOptions(int argc, char** argv, RenderOptions* options, CommandLineProblem* found) {
    std::string* problem = &found->line;
    TimeArguments times;
    bool fps_given = false;
    bool file_given = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
            if (file_given) {
                *problem =
                    "one shader file only (" + options->shader_file + ", then " + argument + ")";
                found->show_usage = true;
                return false;
            }
            options->shader_file = argument;
            file_given = true;
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            options->help = true;
            continue;
        }
        if (argument == "--version") {
            options->version = true;
            continue;
        }
        std::string value;
        bool joined = false;
        const size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.erase(equals);
            joined = true;
        } else if (argument.size() > 2 && argument[1] == 'o') {
            value = argument.substr(2);
            argument = "-o";
            joined = true;
        }
        const bool takes_value = argument == "--time" || argument == "--from" ||
                                 argument == "--to" || argument == "--fps" ||
                                 argument == "--size" || argument == "-o" || argument == "--output";
        if (!takes_value) {
            *problem = "unknown option " + argument;
            found->show_usage = true;
            return false;
        }
        if (!joined) {
            if (i + 1 >= argc) {
                *problem = argument + " needs a value";
                found->show_usage = true;
                return false;
            }
            value = argv[++i];
        }
        if (argument == "-o" || argument == "--output") {
            options->output = value;
        } else if (argument == "--size") {
            if (!ReadSize(value, &options->width, &options->height)) {
                *problem =
                    "--size " + value + ": WIDTHxHEIGHT, each 1 to " + std::to_string(kLargestSide);
                return false;
            }
        } else {
            double number = 0;
            if (!ReadNumber(value, &number)) {
                *problem = argument + " " + value + ": not a number";
                return false;
            }
            if (argument == "--fps") {
                if (!(number > 0) || number > 1000) {
                    *problem = "--fps " + value + ": frames per second above 0, at most 1000";
                    return false;
                }
                options->fps = number;
                fps_given = true;
            } else if (argument == "--time") {
                times.time = true;
                times.time_value = number;
            } else if (argument == "--from") {
                times.from = true;
                times.from_value = number;
            } else {
                times.to = true;
                times.to_value = number;
            }
        }
    }
    if (options->help || options->version) return true;
    return Settle(times, fps_given, options, problem) && SettleOutput(options, problem);
}

std::string UsageSynopsis() {
    return "usage: fxrender [FILE] --time T -o OUT.png\n"
           "       fxrender [FILE] --from A --to B [--fps N] -o OUT\n";
}

std::string UsageText() {
    return UsageSynopsis() +
           "Renders FILE (main.fx when left out) as the host draws it, without a window,\n"
           "with c0.x set exactly: T, or A + i / N for frame i while that is below B.\n"
           "  -o FILE.png       one image (with --time)\n"
           "  -o 'DIR/%05d.png' one image per frame, numbered from 0\n"
           "  -o FILE.mp4       a video through ffmpeg (any name ffmpeg knows)\n"
           "  -o -              raw RGBA8 frames on standard output, e.g. for\n"
           "                    ffmpeg -f rawvideo -pix_fmt rgba -s 800x600 -r N -i -\n"
           "  --fps N           frames per second of a sequence (60)\n"
           "  --size WxH        both passes at another size (800x600), each side 1 to 16384\n"
           "  -h, --help        prints this text\n"
           "  --version         prints the version\n"
           "Compile errors are printed as the host prints them. Exit status: 0 when every\n"
           "frame is written, 1 when the shader or an output fails, 2 for a wrong command\n"
           "line or a missing ffmpeg.\n";
}

std::string ImageFileName(const std::string& pattern, long index) {
    std::string name;
    size_t at = 0, length = 0;
    FindNumberConversion(pattern, &at, &length);
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (i == at) {
            const int width = length > 2 ? std::atoi(pattern.c_str() + i + 1) : 0;
            const char pad = pattern[i + 1] == '0' ? '0' : ' ';
            std::string number = std::to_string(index);
            if (number.size() < size_t(width)) number.insert(0, width - number.size(), pad);
            name += number;
            i += length - 1;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name += '%';
            ++i;
        } else {
            name += pattern[i];
        }
    }
    return name;
}

}  // namespace fxrender
