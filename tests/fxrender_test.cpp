// fxrender as its users run it: pictures at exact clock values, sequences
// with every frame's c0.x, raw and video output, and the errors it refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "captured_run.h"
#include "exec_image.h"
#include "host_fixture.h"
#include "pipeline.h"
#include "png_image.h"

namespace {

namespace fs = std::filesystem;

// The frame number c0.x stands for, (c0.x - 1) * 60 rounded, in red (low
// byte) and green (high byte); blue grows with its distance from a whole frame.
const char* const kFrameNumberShader = R"(
float time : register(c0);
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    float f = (time - 1.0) * 60.0;
    float n = floor(f + 0.5);
    return float4(fmod(n, 256.0) / 255.0, floor(n / 256.0) / 255.0, saturate(abs(f - n) * 100.0), 1);
}
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv); }
)";

// Runs the built binary in the test's directory and hands back its exit code and both outputs.
// Most tests name no shader, and main.fx in that directory is then the one rendered.
fixture::CapturedRun Fxrender(const fixture::WorkingDirectory& directory,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment = {}) {
    return fixture::RunCaptured(FXRENDER_BINARY, arguments, directory.path(), environment);
}

// Lines that say something: the compiler's message ends in a line end of its
// own, which the host's "Error : %s\n" follows with another.
int LineCount(const std::string& text) {
    // Counts line ends that follow some other character. "Error : x\n\n" gives 1, as the second
    // line end follows the first; text without a final line end does not have its last line
    // counted.
    int lines = 0;
    for (size_t i = 0; i < text.size(); ++i)
        lines += text[i] == '\n' && i > 0 && text[i - 1] != '\n';
    return lines;
}

std::vector<std::string> FilesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // A directory is iterated in no particular order, so the names are sorted before callers
    // compare them with fixed lists or frame numbers.
    std::sort(names.begin(), names.end());
    return names;
}

bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    // The shell's command -v exits with 0 only when it finds the program, searching the PATH of
    // the test process.
    return std::system(command.c_str()) == 0;
}

TEST(Fxrender, PicturesAtSeveralTimesHoldTheColoursTheClockGives) {
    struct Case {
        const char* time;
        int red, green;  // round(255 * frac(t)), round(255 * t / 16)
    };
    // For 2.6, red is 255 * 0.6 = 153 and green is 255 * 2.6 / 16 = 41.4, so 41. For 15.8, green
    // is 251.8, so 252. Any drift of the clock from the time asked for would show first in red,
    // which changes sixteen times as fast.
    const Case cases[] = {
        {"0", 0, 0}, {"0.2", 51, 3}, {"2.6", 153, 41}, {"7.4", 102, 118}, {"15.8", 204, 252},
    };
    fixture::WorkingDirectory directory;
    directory.WriteShader(fixture::kClockColourShader);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--time ") + c.time);
        // Every case writes the same shot.png, so a later run has to replace the picture of the
        // one before.
        const auto run =
            Fxrender(directory, {"--time", c.time, "--size", "64x32", "-o", "shot.png"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const fixture::PngImage image = fixture::ReadPng(directory.path() + "/shot.png");
        ASSERT_EQ(image.width, 64);
        ASSERT_EQ(image.height, 32);
        for (int y : {0, 31}) {
            // u at the first and last pixel centre: 0.5 / 64 and 63.5 / 64 of 255.
            const uint8_t* left = image.At(0, y);
            const uint8_t* right = image.At(63, y);
            EXPECT_EQ(left[0], c.red);
            EXPECT_EQ(left[1], c.green);
            // 255 * 0.5 / 64 is 1.99 and 255 * 63.5 / 64 is 253.01, which round to 2 and 253. A
            // picture mirrored or shifted by a pixel would miss them.
            EXPECT_EQ(left[2], 2);
            EXPECT_EQ(right[2], 253);
            EXPECT_EQ(left[3], 255);
        }
        // The same frame as raw RGBA8 on standard output.
        const auto raw = Fxrender(directory, {"--time", c.time, "--size", "64x32", "-o", "-"});
        ASSERT_EQ(raw.exit_code, 0) << raw.err;
        EXPECT_EQ(raw.out, std::string(image.rgba.begin(), image.rgba.end()));
    }
}

// Ten seconds at 60 frames a second make 600 frames, the end time itself not included: file 00000
// is at c0.x = 1 and file 00599 one frame before 11.
TEST(Fxrender, ASequenceOf600FramesHasEveryFrameOnceAtItsOwnTime) {
    fixture::WorkingDirectory directory;
    directory.WriteShader(kFrameNumberShader);
    fs::create_directory(directory.path() + "/frames");
    const auto run = Fxrender(directory, {"--from", "1", "--to", "11", "--fps", "60", "--size",
                                          "4x4", "-o", "frames/%05d.png"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Not a terminal: one summary line.
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    const std::vector<std::string> files = FilesIn(directory.path() + "/frames");
    // This has to be fatal, as the loop below indexes files up to 599.
    ASSERT_EQ(files.size(), 600u);
    for (int i = 0; i < 600; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%05d.png", i);
        ASSERT_EQ(files[i], name);
        const fixture::PngImage image = fixture::ReadPng(directory.path() + "/frames/" + name);
        ASSERT_EQ(image.width, 4) << name;
        const uint8_t* pixel = image.At(2, 2);
        // Two channels are needed because the numbers pass 255: frame 599 is red 87 and green 2,
        // and 87 + 256 * 2 = 599.
        EXPECT_EQ(pixel[0] + 256 * pixel[1], i) << name;
        // Blue is 25500 times the distance from a whole frame, so 3 allows about 0.00014 of a
        // frame. Zero would be too strict: near 11 a float is off by up to about 4.8e-7, which
        // times 60 and 25500 is already 0.7.
        EXPECT_LE(pixel[2], 3) << name << ": c0.x strays from 1 + " << i << " / 60";
    }
}

TEST(Fxrender, RawFramesAreWholeFramesOnStandardOutput) {
    fixture::WorkingDirectory directory;
    directory.WriteShader(fixture::kClockColourShader);
    const auto run = Fxrender(
        directory, {"-o", "-", "--from", "0", "--to", "0.5", "--fps", "30", "--size", "10x6"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Half a second at 30 frames a second is 15 frames, each 10 * 6 pixels of 4 bytes, 240 in all,
    // with no header or padding between them. Frame 8 therefore starts at byte 1920. The check is
    // fatal because that byte is read next.
    ASSERT_EQ(run.out.size(), 15u * 10 * 6 * 4);
    // Frame 8 is at c0.x = 8 / 30: red 255 * 8 / 30 = 68.
    EXPECT_EQ(uint8_t(run.out[8 * 10 * 6 * 4]), 68);
}

TEST(Fxrender, VideoThroughFfmpegHasEveryFrame) {
    // ffprobe counts the frames, so both programs are needed; without them the test is skipped,
    // not failed.
    if (!OnPath("ffmpeg") || !OnPath("ffprobe"))
        GTEST_SKIP()
            << "ffmpeg is not installed (apt-get install ffmpeg); the video is not checked";
    fixture::WorkingDirectory directory;
    directory.WriteShader(fixture::kClockColourShader);
    const std::string count =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of csv=p=0 ";
    // Raw frames carry no header, so the size, rate and pixel format given to ffmpeg must agree
    // with --size, --fps and the RGBA bytes that fxrender writes. A change to one side needs the
    // same change on the other.
    const std::string piped = "'" FXRENDER_BINARY
                              "' --from 0 --to 1 --fps 30 --size 64x48 -o - | "
                              "ffmpeg -v error -f rawvideo -pix_fmt rgba -s 64x48 -r 30 -i - "
                              "piped.mp4";
    // The shell reports the status of the last command in a pipe, here ffmpeg. Whether fxrender
    // delivered everything is settled by the frame count below.
    ASSERT_EQ(std::system(("cd '" + directory.path() + "' && " + piped).c_str()), 0);
    const auto direct = Fxrender(directory, {"--from", "0", "--to", "1", "--fps", "30", "--size",
                                             "64x48", "-o", "direct.mp4"});
    ASSERT_EQ(direct.exit_code, 0) << direct.err;
    for (const char* film : {"piped.mp4", "direct.mp4"}) {
        FILE* probe = popen(("cd '" + directory.path() + "' && " + count + film).c_str(), "r");
        ASSERT_TRUE(probe);
        char frames[32] = "";
        ASSERT_TRUE(std::fgets(frames, sizeof frames, probe));
        pclose(probe);
        // One second at 30 frames a second is 30 frames. atoi stops at the line end that fgets
        // leaves in the buffer.
        EXPECT_EQ(std::atoi(frames), 30) << film;
    }
    // The listing is compared whole, so a leftover temporary file would fail here too.
    EXPECT_EQ(FilesIn(directory.path()),
              (std::vector<std::string>{"direct.mp4", "main.fx", "piped.mp4"}));
}

TEST(Fxrender, VideoWithoutFfmpegSaysHowToInstallItAndExits2) {
    fixture::WorkingDirectory directory;
    directory.WriteShader(fixture::kClockColourShader);
    // PATH is cut down to the test's own directory, which holds only main.fx, so ffmpeg cannot be
    // found even on a machine that has it.
    const auto run =
        Fxrender(directory, {"--time", "1", "-o", "film.mp4"}, {"PATH=" + directory.path()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("apt-get install ffmpeg"), std::string::npos) << run.err;
    EXPECT_EQ(FilesIn(directory.path()), std::vector<std::string>{"main.fx"});
}

TEST(Fxrender, RefusalsAreOneLineAndLeaveNothingBehind) {
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    // Each row has one fault, and said is the piece of the message that names it. A path can fail
    // because its directory is missing or because main.fx is a file and no directory; the last row
    // asks for a sequence but gives a name with no place for the frame number.
    const Case cases[] = {
        {{"missing.fx", "--time", "1", "-o", "out/a.png"}, "missing.fx"},
        {{"--time", "1", "-o", "nowhere/a.png"}, "nowhere"},
        {{"--time", "1", "-o", "main.fx/a.png"}, "main.fx"},
        {{"--from", "0", "--to", "1", "--fps", "0", "-o", "out/%d.png"}, "--fps 0"},
        {{"--from", "2", "--to", "1", "-o", "out/%d.png"}, "--to"},
        {{"--time", "1", "--size", "0x600", "-o", "out/a.png"}, "--size 0x600"},
        {{"--time", "1", "--size", "16385x600", "-o", "out/a.png"}, "--size 16385x600"},
        {{"--from", "0", "--to", "1", "-o", "out/a.png"}, "numbered pattern"},
    };
    fixture::WorkingDirectory directory;
    directory.WriteShader(fixture::kClockColourShader);
    // The directory has to exist, so that rows writing to out/ are refused for their own fault and
    // not for a missing directory.
    fs::create_directory(directory.path() + "/out");
    for (const Case& c : cases) {
        // Reads arguments[3], so every row needs at least four arguments.
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1] + " " + c.arguments[3]);
        const auto run = Fxrender(directory, c.arguments);
        EXPECT_NE(run.exit_code, 0);
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_TRUE(FilesIn(directory.path() + "/out").empty());
    }
}

// The expected text is not written out here: the host's own LoadShaders compiles the same broken
// shader in this process, and fxrender's standard error must equal what it printed.
TEST(Fxrender, CompileErrorsReadAsTheHostPrintsThem) {
    fixture::WorkingDirectory directory;
    directory.WriteShader("float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return nonsense; }\n");
    std::string host_lines;
    {
        fixture::StdoutCapture out;
        LoadShaders();
        ReleaseShaderResources();
        // Text printed with stdio may still sit in its buffer, so it is flushed before the capture
        // is read.
        std::fflush(stdout);
        host_lines = out.Text();
    }
    // Guards the comparison below, which two empty strings would also pass.
    ASSERT_NE(host_lines.find("Error : main.fx("), std::string::npos) << host_lines;
    const auto run = Fxrender(directory, {"--time", "1", "-o", "a.png"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, host_lines);
    EXPECT_EQ(FilesIn(directory.path()), std::vector<std::string>{"main.fx"});
}

TEST(Fxrender, AFrameThatCannotBeWrittenLeavesTheEarlierOnesWhole) {
    fixture::WorkingDirectory directory;
    directory.WriteShader(fixture::kClockColourShader);
    // A directory already bearing the name of frame 5 stops that file from being written, while
    // frames 0 to 4 before it go through.
    fs::create_directories(directory.path() + "/out/00005.png");
    const auto run =
        Fxrender(directory, {"--from", "0", "--to", "1", "--fps", "10", "-o", "out/%05d.png"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("00005.png"), std::string::npos) << run.err;
    for (int i = 0; i < 5; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/out/%05d.png", i);
        // No --size was given, so the width is the default of 800. Reading the picture back also
        // shows that the file is a complete PNG.
        EXPECT_EQ(fixture::ReadPng(directory.path() + name).width, 800) << name;
    }
    // An interrupted sequence must not leave partly written files under a .part name.
    for (const std::string& name : FilesIn(directory.path() + "/out"))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// What fxrender writes on standard error when that is a terminal.
std::string StderrOnTerminal(const fixture::WorkingDirectory& directory,
                             std::vector<std::string> arguments) {
    // Opens the controlling side of a pseudo-terminal. O_NOCTTY keeps it from becoming the test
    // process's own controlling terminal. If it cannot be set up, the function returns empty text,
    // which fails the caller's checks.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return "";
    const int err = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    // The caller renders to standard output, and its raw pixels are thrown away here so that only
    // standard error reaches the terminal.
    const int out = open("/dev/null", O_WRONLY);
    arguments.insert(arguments.begin(), FXRENDER_BINARY);
    // Built before the fork, so that the child has only to change directory, place its descriptors
    // and call Exec.
    fixture::ExecImage image(FXRENDER_BINARY, std::move(arguments), {});
    const pid_t child = fork();
    if (child == 0) {
        // _exit ends the child without running the test program's exit handlers or flushing its
        // copied stdio buffers, which would print the parent's pending text twice.
        if (err < 0 || out < 0 || chdir(directory.path().c_str()) != 0) _exit(127);
        dup2(err, 2);
        dup2(out, 1);
        image.Exec();
    }
    // The parent must let go of its own copy: while any descriptor to that side stays open, the
    // read loop below would never see the end.
    close(err);
    close(out);
    // Read until the child's end closes the terminal's other side.
    std::string text;
    char bytes[4096];
    // On Linux the read fails with an error, not 0, once the other side is closed, so the loop
    // stops on anything that is not positive. Reading comes before waitpid, as a child blocked on
    // a full terminal buffer would never exit.
    for (ssize_t n; (n = read(terminal, bytes, sizeof bytes)) > 0;) text.append(bytes, size_t(n));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    return text;
}

TEST(Fxrender, OnATerminalProgressIsOneLineRewrittenThenTheSummary) {
    fixture::WorkingDirectory directory;
    directory.WriteShader(fixture::kClockColourShader);
    // Half a second gives 30 frames with no --fps on the command line, so the expected count rests
    // on a default of 60.
    const std::string shown =
        StderrOnTerminal(directory, {"--from", "0", "--to", "0.5", "--size", "8x8", "-o", "-"});
    // The first frame is shown at once, with the count, the rate and the time left.
    EXPECT_EQ(shown.rfind("\rfxrender: frame 1 of 30, ", 0), 0u) << shown;
    EXPECT_NE(shown.find(" fps, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" s left"), std::string::npos) << shown;
    // Then cleared for the summary, the one line that ends.
    const size_t summary = shown.find("\r\033[Kfxrender: 30 frames of 8x8 in ");
    // The carriage return goes back to the line's start and the escape sequence erases to its end,
    // so no tail of a longer progress text is left behind the summary.
    ASSERT_NE(summary, std::string::npos) << shown;
    // The first line end is also the last character: progress is rewritten with carriage returns
    // alone.
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
}

TEST(Fxrender, CommandLineFollowsTheToolsConventions) {
    struct Case {
        std::vector<std::string> arguments;
        int exit_code;
        const char* out_starts;  // nullptr: nothing on standard output
        // As with out_starts, nullptr demands that the stream be empty; otherwise the text need
        // only begin this way.
        const char* err_starts;
    };
    // Asking for help wins over other options and exits with 0 on standard output, while misuse
    // exits with 2 and writes only to standard error. Successful renders also report on standard
    // error, which leaves standard output free for raw frames.
    const Case cases[] = {
        {{"--help"}, 0, "usage: fxrender", nullptr},
        {{"-h", "--time", "1"}, 0, "usage: fxrender", nullptr},
        {{"--version"}, 0, "fxrender ", nullptr},
        {{"--bogus", "--time", "1", "-o", "a.png"},
         2,
         nullptr,
         "fxrender: unknown option --bogus\nusage:"},
        {{"main.fx", "other.fx", "--time", "1", "-o", "a.png"}, 2, nullptr, "fxrender: one shader"},
        {{"--time"}, 2, nullptr, "fxrender: --time needs a value\nusage:"},
        // Options after the operand, and joined to their values.
        {{"main.fx", "-o", "a.png", "--time", "1"}, 0, nullptr, "fxrender: 1 frame"},
        {{"--time=1", "-oa.png", "--size=8x8", "main.fx"}, 0, nullptr, "fxrender: 1 frame"},
    };
    fixture::WorkingDirectory directory;
    directory.WriteShader(fixture::kClockColourShader);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const auto run = Fxrender(directory, c.arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        if (c.out_starts)
            EXPECT_EQ(run.out.rfind(c.out_starts, 0), 0u) << run.out;
        else
            EXPECT_EQ(run.out, "");
        if (c.err_starts)
            EXPECT_EQ(run.err.rfind(c.err_starts, 0), 0u) << run.err;
        else
            EXPECT_EQ(run.err, "");
    }
}

}  // namespace
