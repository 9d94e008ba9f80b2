// The clock verbs of fxhost-key against the host binary on its own X server:
// pause, seek, step, speed, restart, status and shot, the picture after a
// seek equal to fxrender's at the same c0.x, and a reload that keeps the clock.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would rename gtest's own words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "captured_run.h"
#include "child_process.h"
#include "host_fixture.h"
#include "keyed_host.h"
#include "png_image.h"
#include "runtime_directory.h"
#include "xvfb_server.h"

namespace {

// Members are built in the order server, runtime, directory, host and destroyed in reverse, so the
// host goes first, while the display, runtime directory and shader it uses still exist. Keep host
// last.
class ClockControlTest : public ::testing::Test {
protected:
    // The shader must be on disk before the host starts, because the tests count that first load:
    // after one F5 they wait for two. A fatal failure here also keeps the test body from running
    // with a null host.
    void SetUp() override {
        ASSERT_TRUE(server.running());
        directory.WriteShader(fixture::kClockColourShader);
        host = fixture::StartKeyedHost(FXHOST_BINARY, directory.path(), Environment());
        ASSERT_TRUE(host);
    }
    // DISPLAY points the host at this test's own X server. The runtime variable is the same one
    // Key passes to fxhost-key, so the tool and each host started with this environment share one
    // runtime directory.
    std::vector<std::string> Environment() const {
        return {"DISPLAY=" + server.display_name(), runtime.variable(), "XDG_SESSION_TYPE",
                "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
    }
    // Runs the tool in the first host's working directory, so a relative name such as shot.png
    // lands there. Nothing is checked here: tests that expect a refusal call this directly and
    // look at the exit code and err themselves.
    fixture::CapturedRun Key(const std::vector<std::string>& arguments) const {
        return fixture::RunCaptured(FXHOST_KEY_BINARY, arguments, directory.path(),
                                    {runtime.variable()});
    }
    // What fxhost-key printed for a request every host did.
    std::string Done(const std::vector<std::string>& arguments) const {
        const fixture::CapturedRun run = Key(arguments);
        // These are EXPECT checks because gtest's ASSERT macros cannot be used in a function that
        // returns a value. The message reads arguments[0], so the list must not be empty.
        EXPECT_EQ(run.exit_code, 0) << arguments[0] << ": " << run.err;
        EXPECT_EQ(run.err, "");
        return run.out;
    }
    // The host's window as the X server shows it, RGBA8.
    std::vector<uint8_t> Screen() const {
        std::vector<uint8_t> rgba;
        Display* display = XOpenDisplay(server.display_name().c_str());
        // Without a display or an image the vector stays empty, which cannot equal an 800 by 600
        // picture, so the caller's comparison fails.
        if (!display) return rgba;
        XImage* image =
            XGetImage(display, DefaultRootWindow(display), 0, 0, 800, 600, AllPlanes, ZPixmap);
        if (image) {
            for (int y = 0; y < 600; ++y) {
                for (int x = 0; x < 800; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7;
                    // each cast drops the higher bits. A pixel of 0x992900 gives 153, 41, 0. Alpha
                    // is fixed at 255 to compare with the PNG's RGBA.
                    rgba.insert(rgba.end(),
                                {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel), 255});
                }
            }
            XDestroyImage(image);
        }
        XCloseDisplay(display);
        return rgba;
    }
    fixture::XvfbServer server;
    fixture::RuntimeDirectory runtime{false};
    fixture::WorkingDirectory directory;
    std::unique_ptr<fixture::ChildProcess> host;
};

TEST_F(ClockControlTest, APausedSeekShowsWhatFxrenderDrawsAtThatTime) {
    // Pausing first holds the clock still from the seek to the last comparison. The time it stops
    // at varies between runs, so only the start of the answer is checked: rfind from position 0
    // matches at the beginning or not at all.
    EXPECT_EQ(Done({"pause"}).rfind("paused at c0.x = ", 0), 0u);
    EXPECT_EQ(Done({"seek", "2.6"}), "c0.x = 2.6000\n");
    EXPECT_EQ(Done({"shot", "shot.png"}), "wrote " + directory.path() + "/shot.png\n");

    const fixture::CapturedRun offline = fixture::RunCaptured(
        FXRENDER_BINARY, {"--time", "2.6", "-o", "offline.png"}, directory.path());
    ASSERT_EQ(offline.exit_code, 0) << offline.err;
    const fixture::PngImage expected = fixture::ReadPng(directory.path() + "/offline.png");
    const fixture::PngImage shot = fixture::ReadPng(directory.path() + "/shot.png");
    ASSERT_EQ(expected.width, 800);
    // Hand-derived: red round(255 * 0.6) = 153, green round(255 * 2.6 / 16) = 41.
    EXPECT_EQ(expected.At(0, 0)[0], 153);
    EXPECT_EQ(expected.At(0, 0)[1], 41);
    EXPECT_TRUE(shot.rgba == expected.rgba) << "the shot differs from fxrender --time 2.6";
    EXPECT_TRUE(Screen() == expected.rgba) << "the window differs from fxrender --time 2.6";
}

// Values far outside 0 to 1 in the float target, read back between texels
// (linear filtering) and past the right edge (wrap addressing).
const char* const kFilteredFloatShader = R"(
float time : register(c0);
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    return float4(uv.x * 40 + time, sin(uv.y * 300 + time) * 3, frac(uv.x * uv.y * 97), 1);
}
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR {
    float4 s = tex2D(scene, uv + float2(1 + 0.37 / 800, 0.61 / 600));
    return float4(frac(s.r / 7), s.g * 0.2 + 0.5, s.b, 1);
}
)";

// At uv.x = 0.5 and time 1.3 the first pass writes a red of 0.5 * 40 + 1.3 = 21.3, which a target
// limited to 0 to 1 would lose. The second pass folds such values back into view with frac(s.r /
// 7), here about 0.04.
TEST_F(ClockControlTest, FloatValuesAndFilteredSamplingMatchFxrenderToo) {
    directory.WriteShader(kFilteredFloatShader);
    ASSERT_EQ(Key({"F5"}).exit_code, 0);
    // The first load is the one at start-up, the second is F5's. Without this wait the shot could
    // still show the old shader.
    ASSERT_TRUE(fixture::WaitForLoads(*host, 2)) << host->Stdout();
    Done({"pause"});
    EXPECT_EQ(Done({"seek", "1.3"}), "c0.x = 1.3000\n");
    Done({"shot", "shot.png"});
    const fixture::CapturedRun offline = fixture::RunCaptured(
        FXRENDER_BINARY, {"--time", "1.3", "-o", "offline.png"}, directory.path());
    ASSERT_EQ(offline.exit_code, 0) << offline.err;
    const fixture::PngImage expected = fixture::ReadPng(directory.path() + "/offline.png");
    ASSERT_EQ(expected.width, 800);
    EXPECT_TRUE(fixture::ReadPng(directory.path() + "/shot.png").rgba == expected.rgba);
    EXPECT_TRUE(Screen() == expected.rgba);
}

TEST_F(ClockControlTest, TheVerbsMoveTheClockAndAReloadKeepsIt) {
    struct Step {
        std::vector<std::string> arguments;
        std::string answer;
    };
    // The rows run in order on one clock, so each answer depends on the rows before it. A signed
    // seek is relative, three steps add 3/60 = 0.05 s, and seeking -20 from 12 stops at 0 instead
    // of -8. An empty answer means the text is not compared, since the time of the pause varies.
    const Step steps[] = {
        {{"pause"}, ""},
        {{"seek", "10"}, "c0.x = 10.0000\n"},
        {{"seek", "+2.5"}, "c0.x = 12.5000\n"},
        {{"seek", "-0.5"}, "c0.x = 12.0000\n"},
        {{"step", "3"}, "c0.x = 12.0500\n"},
        {{"step", "-3"}, "c0.x = 12.0000\n"},
        {{"seek", "-20"}, "c0.x = 0.0000\n"},
        {{"seek", "4"}, "c0.x = 4.0000\n"},
        {{"speed", "2"}, "speed 2, c0.x = 4.0000\n"},
    };
    for (const Step& step : steps) {
        const std::string out = Done(step.arguments);
        if (!step.answer.empty()) {
            EXPECT_EQ(out, step.answer) << step.arguments[0];
        }
    }
    // F5 reloads without touching the clock, paused or not.
    ASSERT_EQ(Key({"F5"}).exit_code, 0);
    ASSERT_TRUE(fixture::WaitForLoads(*host, 2)) << host->Stdout();
    const std::string status = Done({"status"});
    EXPECT_EQ(status.rfind("c0.x = 4.0000, ", 0), 0u) << status;
    EXPECT_NE(status.find(" fps, frame "), std::string::npos) << status;
    EXPECT_NE(status.find(" ms, paused at speed 2, last load ok\n"), std::string::npos) << status;

    // Played, the clock runs from where it stood; restarted, from 0.
    EXPECT_EQ(Done({"play"}).rfind("playing from c0.x = 4.", 0), 0u);
    EXPECT_EQ(Done({"restart"}).rfind("c0.x = 0.", 0), 0u);

    // Refused by the host: a step while playing.
    const fixture::CapturedRun step = Key({"step"});
    // Exit code 1 is a request the host turned down; arguments the tool itself rejects give 2, as
    // in TheToolRefusesWhatNoHostWouldTake.
    EXPECT_EQ(step.exit_code, 1);
    EXPECT_EQ(step.err, "step moves a paused clock: pause first\n");

    // Standard output carries only what it always carried.
    EXPECT_EQ(host->Stdout(), "Load Shader.\nLoad Shader.\n");
}

TEST_F(ClockControlTest, EveryHostAnswersInALineOfItsOwn) {
    fixture::WorkingDirectory second;
    second.WriteShader(fixture::kClockColourShader);
    auto other = fixture::StartKeyedHost(FXHOST_BINARY, second.path(), Environment());
    ASSERT_TRUE(other);
    const std::string answers = Done({"seek", "3"});
    // Both hosts share the runtime directory, so one request reaches both. Each line is searched
    // for by pid because the order of the answers is not relied on.
    for (const auto* which : {host.get(), other.get()}) {
        const std::string line = "host " + std::to_string(which->pid()) + ": c0.x = 3.0000\n";
        EXPECT_NE(answers.find(line), std::string::npos) << answers;
    }
    // The searches above prove that both lines are there; the count proves that nothing else is.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), 2) << answers;
}

TEST_F(ClockControlTest, TheToolRefusesWhatNoHostWouldTake) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error_starts;
    };
    const Case cases[] = {
        {{"speed", "8"}, "fxhost-key: speed 8: from 0.25 to 4\n"},
        {{"speed", "0.1"}, "fxhost-key: speed 0.1: from 0.25 to 4\n"},
        {{"seek", "soon"}, "fxhost-key: seek soon: seconds"},
        {{"step", "1.5"}, "fxhost-key: step 1.5: a whole number of frames\n"},
        {{"pause", "now"}, "fxhost-key: pause takes nothing after it\n"},
        {{"shot", "a.jpg"}, "fxhost-key: shot a.jpg: a shot is a .png file\n"},
        {{"shot", "missing/a.png"}, "fxhost-key: shot missing/a.png: cannot write in missing/"},
        {{"rewind"}, "fxhost-key: not a key or a request: rewind\n"},
        {{"--bogus", "pause"}, "fxhost-key: unknown option --bogus\nusage:"},
    };
    for (const Case& c : cases) {
        const fixture::CapturedRun run = Key(c.arguments);
        EXPECT_EQ(run.exit_code, 2) << c.arguments[0];
        // Only the start is compared, because some messages go on after the part listed, such as
        // the usage text after an unknown option.
        EXPECT_EQ(run.err.rfind(c.error_starts, 0), 0u) << run.err;
    }
    const fixture::CapturedRun help = Key({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("  seek T|+S|-S"), std::string::npos) << help.out;
    EXPECT_EQ(Key({"--version"}).out.rfind("fxhost-key ", 0), 0u);
    // The host never heard of any of it.
    EXPECT_NE(Done({"status"}).find("playing at speed 1, last load ok"), std::string::npos);
}

}  // namespace
