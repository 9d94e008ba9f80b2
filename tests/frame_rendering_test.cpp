// One frame: the steps against a recording device, the shader clock with an
// injected millisecond counter, F5, and the picture on the real device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "headless_device.h"
#include "host_fixture.h"
#include "pipeline.h"
#include "recording_device.h"
#include "shell.h"
#include "stand_in_testing.h"

namespace {

// Shared by every test here and moved by hand, so elapsed time is exact. The recorded-frame
// fixture sets it afresh in SetUp; a test outside that fixture has to set it itself.
uint32_t fake_now = 0;
uint32_t FakeClock() { return fake_now; }

// ShaderConstants and ShaderClock are globals of the code under test and outlive a test. Without
// this reset a later test would start with an earlier one's time in ShaderConstants[0] and a clock
// already marked as started.
void ResetFrameState() {
    std::memset(ShaderConstants, 0, sizeof ShaderConstants);
    ShaderClock = {false, 0};
    stand_in::testing::ResetKeys();
}

// SetUp writes a working shader but creates no device. A test picks the device's behaviour with
// Install, then calls LoadAndForget, then renders; a test that wants another shader writes it
// before loading.
class RecordedFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFrameState();
        stand_in::testing::SetTimeSource(FakeClock);
        // The counter starts away from zero on purpose: a clock measuring from zero instead of
        // from its first sample would show 1.0 s after the first frame, not 0.
        fake_now = 1000;
        directory.WriteShader(fixture::kGradientShader);
    }
    // The probe turns whatever was printed since the last recorded call into a log entry of its
    // own, so prints and device calls can be checked in one sequence. An empty string adds no
    // entry.
    void Install(fake::DeviceBehaviour behaviour = {}) {
        Shell.device = fake::CreateRecordingDevice(&log, std::move(behaviour));
        log.probe = [this](const std::string&) {
            std::string printed = out.Fresh();
            return printed.empty() ? std::string() : "print " + printed;
        };
    }
    // Loading prints and makes device calls too. Both are dropped here so that a frame's log holds
    // only what the frame did.
    void LoadAndForget() {
        LoadShaders();
        out.Fresh();
        log.calls.clear();
    }
    // Shader resources are released before the device, and the live objects are counted last, so a
    // reference still held by then fails the test that leaked it. Clearing Shell.device keeps the
    // next test off a released device.
    void TearDown() override {
        stand_in::testing::SetTimeSource(nullptr);
        ReleaseShaderResources();
        if (Shell.device) Shell.device->Release();
        Shell.device = nullptr;
        EXPECT_EQ(fake::LiveFakeObjects(), 0);
    }
    // The closing "end" entry gives the probe one more turn, so text printed after the frame's
    // last device call still reaches the log.
    std::vector<std::string> Frame() {
        log.calls.clear();
        RenderFrame();
        log.Add("end");
        return log.calls;
    }
    fixture::WorkingDirectory directory;
    fixture::StdoutCapture out;
    fake::CallLog log;
};

// Strips the instance numbers, so a list can say what kind of object a call received without
// fixing which one. For example "level0(texture#12)" becomes "level0(texture)".
std::vector<std::string> Unnumbered(const std::vector<std::string>& calls) {
    std::vector<std::string> plain;
    for (std::string call : calls) {
        for (size_t at; (at = call.find('#')) != std::string::npos;) {
            size_t end = at + 1;
            while (end < call.size() && isdigit(static_cast<unsigned char>(call[end]))) ++end;
            // The '#' goes even when no digit follows it, so each turn removes one and the search
            // ends.
            call.erase(at, end - at);
        }
        plain.push_back(call);
    }
    return plain;
}

// Two passes are expected: the scene is drawn into level 0 of the texture, then the target moves
// to the back buffer and that texture is bound for the second quad. The constants go up once,
// before the first pass.
TEST_F(RecordedFrameTest, RunsTheSeventeenStepsInOrder) {
    Install();
    LoadAndForget();
    const std::vector<std::string> expected = {
        "BeginScene",
        "SetPixelShaderConstantF 0 64",
        "SetPixelShader shader",
        "SetRenderTarget 0 level0(texture)",
        "Clear 0 null 0x7 0x0 1 0",
        "SetFVF 0x104",
        "DrawPrimitiveUP 5 2 24",
        "SetRenderTarget 0 back_buffer",
        "Clear 0 null 0x7 0x0 1 0",
        "SetFVF 0x104",
        "SetTexture 0 texture",
        "SetPixelShader shader",
        "DrawPrimitiveUP 5 2 24",
        "EndScene",
        "Present",
        "end",
    };
    EXPECT_EQ(Unnumbered(Frame()), expected);
}

// Nothing may come between a failed BeginScene and Present. The clock takes no sample either, so
// it stays unstarted and c0.x stays 0.
TEST_F(RecordedFrameTest, FailedBeginSceneStillPresentsAndLeavesTheClock) {
    fake::DeviceBehaviour behaviour;
    behaviour.begin_scene = D3DERR_INVALIDCALL;
    Install(behaviour);
    LoadAndForget();
    const std::vector<std::string> expected = {"BeginScene", "Present", "end"};
    EXPECT_EQ(Frame(), expected);
    EXPECT_FALSE(ShaderClock.started);
    EXPECT_EQ(ShaderConstants[0], 0.0f);
}

// The broken source must be on disk before LoadAndForget reads it. Both passes still run, with
// null in place of the missing objects, and the message returns in each frame, right after
// BeginScene.
TEST_F(RecordedFrameTest, WithoutASceneShaderEveryBegunFramePrintsOnce) {
    directory.WriteShader("this is not HLSL");
    Install();
    LoadAndForget();
    for (int frame = 0; frame < 3; ++frame) {
        const std::vector<std::string> expected = {
            "BeginScene",
            "print Error : Pshader\n",
            "SetRenderTarget 0 null",
            "Clear 0 null 0x7 0x0 1 0",
            "SetFVF 0x104",
            "DrawPrimitiveUP 5 2 24",
            "SetRenderTarget 0 null",
            "Clear 0 null 0x7 0x0 1 0",
            "SetFVF 0x104",
            "SetTexture 0 null",
            "SetPixelShader null",
            "DrawPrimitiveUP 5 2 24",
            "EndScene",
            "Present",
            "end",
        };
        EXPECT_EQ(Frame(), expected);
    }
    // The clock keeps running without a shader.
    fake_now += 250;
    // The three frames above all ran with the counter at 1000, so the whole 250 ms falls to this
    // one.
    Frame();
    EXPECT_FLOAT_EQ(ShaderConstants[0], 0.25f);
}

// An 800 by 600 rectangle moved half a pixel up and left, hence 799.5 = 800 - 0.5. Direct3D 9 puts
// pixel centres on whole coordinates, so without the shift texels would not line up with pixels
// and linear filtering would blur the picture.
TEST_F(RecordedFrameTest, QuadIsTheHalfPixelShiftedFrame) {
    const float expected[4][6] = {
        {-0.5f, -0.5f, 0, 1, 0, 0},
        {799.5f, -0.5f, 0, 1, 1, 0},
        {-0.5f, 599.5f, 0, 1, 0, 1},
        {799.5f, 599.5f, 0, 1, 1, 1},
    };
    // Six floats of four bytes with no padding. The loop below reads a vertex as a plain float
    // array from x on, and the draw calls pass the same 24 as their stride.
    static_assert(sizeof(QuadVertex) == 24, "stride of the pre-transformed layout");
    for (int v = 0; v < 4; ++v) {
        const float* vertex = &FullScreenQuad[v].x;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(vertex[k], expected[v][k]) << "vertex " << v << " field " << k;
    }
}

// The clock as the scene pass sees it: the value uploaded at each frame.
class ClockTest : public RecordedFrameTest {
protected:
    // Returns what this frame uploaded, not what the clock holds afterwards. The frame uploads
    // first and advances the clock later, so the result is one frame behind ShaderConstants[0].
    float UploadAfter(uint32_t advance_ms) {
        fake_now += advance_ms;
        RenderFrame();
        return last_upload;
    }
    void SetUp() override {
        RecordedFrameTest::SetUp();
        Install();
        LoadAndForget();
        // Takes the place of the probe set by Install. It reads the constant at the moment the
        // upload is recorded, before the same frame moves it on.
        log.probe = [this](const std::string& call) {
            if (call.rfind("SetPixelShaderConstantF", 0) == 0) last_upload = ShaderConstants[0];
            return std::string();
        };
    }
    // The tests expect no negative time, so -1 shows that no upload has happened yet. A frame
    // whose scene fails leaves the earlier value in place.
    float last_upload = -1;
};

TEST_F(ClockTest, FirstFrameSeesZeroThenWallClockTime) {
    EXPECT_EQ(UploadAfter(0), 0.0f);
    EXPECT_EQ(ShaderConstants[0], 0.0f);     // two back-to-back samples
    EXPECT_FLOAT_EQ(UploadAfter(16), 0.0f);  // uploaded before this frame's advance
    EXPECT_FLOAT_EQ(ShaderConstants[0], 0.016f);
    // The counter is now 2016. The upload still carries the 0.016 reached at 1016, and only then
    // are the 1000 ms added.
    EXPECT_FLOAT_EQ(UploadAfter(1000), 0.016f);
    EXPECT_FLOAT_EQ(ShaderConstants[0], 1.016f);
}

// Unsigned subtraction wraps along with the counter: 0x10 - 0xFFFFFFF0 is 0x20, or 32 ms. A signed
// or widened difference would give a huge jump.
TEST_F(ClockTest, CounterWrapGivesTheTrueElapsedTime) {
    fake_now = 0xFFFFFFF0u;
    UploadAfter(0);
    UploadAfter(0x20);  // wraps past zero to 0x10
    EXPECT_EQ(fake_now, 0x10u);
    EXPECT_FLOAT_EQ(ShaderConstants[0], 0.032f);
}

TEST_F(ClockTest, TimeOfFailedScenesCountsAtTheNextGoodOne) {
    UploadAfter(0);
    // The resources belong to the device about to be replaced, so they go before it. Nothing is
    // loaded again, so the later frames run without a shader, which the clock does not need.
    ReleaseShaderResources();
    if (Shell.device) Shell.device->Release();
    fake::DeviceBehaviour failing;
    failing.begin_scene = D3DERR_INVALIDCALL;
    Shell.device = fake::CreateRecordingDevice(&log, failing);
    UploadAfter(500);
    UploadAfter(500);
    EXPECT_EQ(ShaderConstants[0], 0.0f);
    Shell.device->Release();
    Shell.device = fake::CreateRecordingDevice(&log);
    // Failed frames took no sample, so the last one is still from 1000. The counter now reads
    // 2250, and the 1250 ms between them arrive at once.
    UploadAfter(250);
    EXPECT_FLOAT_EQ(ShaderConstants[0], 1.25f);
}

// What the clock requests do to the uploads that follow: held while paused,
// resumed from the held value, scaled by the speed, moved by a seek.
TEST_F(ClockTest, RequestsHoldMoveAndScaleTheUploadedTime) {
    struct Turn {
        const char* name;
        void (*request)();  // before the frame, or nullptr
        uint32_t advance_ms;
        float expected_after;  // c0.x once the frame has advanced the clock
    };
    // The rows run in order on one clock, each starting where the one before ended. The 5000 ms
    // spent paused are never caught up, a seek while paused stays at 7, and at speed 2 the next
    // 500 ms count as 1 s: 7.25 to 8.25.
    const Turn turns[] = {
        {"first frame", nullptr, 0, 0.0f},
        {"running", nullptr, 1000, 1.0f},
        {"pause", [] { PauseShaderClock(true); }, 500, 1.0f},
        {"paused", nullptr, 5000, 1.0f},
        {"seek 7", [] { SeekShaderClock(7.0); }, 250, 7.0f},
        {"play", [] { PauseShaderClock(false); }, 250, 7.25f},
        {"speed 2", [] { SetShaderClockSpeed(2.0); }, 500, 8.25f},
        {"speed 0.25", [] { SetShaderClockSpeed(0.25); }, 1000, 8.5f},
    };
    for (const Turn& turn : turns) {
        // The request goes in before the counter moves, so the new state governs the whole of this
        // row's advance.
        if (turn.request) turn.request();
        UploadAfter(turn.advance_ms);
        EXPECT_FLOAT_EQ(ShaderConstants[0], turn.expected_after) << turn.name;
    }
}

TEST_F(ClockTest, AccumulatesInSinglePrecision) {
    // Marks the clock as started with a sample taken now, so the next frame adds its 16 ms instead
    // of merely taking its first sample.
    ShaderClock = {true, fake_now};
    ShaderConstants[0] = 100000.0f;  // about 28 hours
    UploadAfter(16);
    // Resolution there is 1/128 s: a frame still moves the clock, rounded.
    EXPECT_EQ(ShaderConstants[0], static_cast<float>(100000.0 + 0.016));
    // Between 65536 and 131072 neighbouring floats are 2^-7 = 0.0078125 apart. The nearest
    // multiple to 0.016 is two steps, 0.015625.
    EXPECT_EQ(ShaderConstants[0], 100000.015625f);
}

TEST_F(RecordedFrameTest, F5ReloadsOnEveryFrameItReadsAsPressed) {
    Install();
    LoadAndForget();
    // The probe from Install would move the printed text into the call log and leave nothing for
    // out.Fresh() to return below.
    log.probe = nullptr;
    // A tap is seen by one frame only, so the second frame prints nothing. A key held down, as
    // further below, reloads in each of its four frames.
    stand_in::testing::TapKey(VK_F5);
    RenderFrame();
    EXPECT_EQ(out.Fresh(), "Load Shader.\n");
    RenderFrame();
    EXPECT_EQ(out.Fresh(), "");

    stand_in::testing::SetKeyDown(VK_F5, true);
    for (int frame = 0; frame < 4; ++frame) RenderFrame();
    stand_in::testing::SetKeyDown(VK_F5, false);
    EXPECT_EQ(out.Fresh(), "Load Shader.\nLoad Shader.\nLoad Shader.\nLoad Shader.\n");
}

// The picture on the real headless device.
class PictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFrameState();
        ASSERT_TRUE(device.ok());
    }
    // Requiring exactly one "Load Shader." line also proves that the shader compiled, since a
    // frame without one prints an error.
    std::vector<uint8_t> Render(const std::string& shader, int frames = 1) {
        directory.WriteShader(shader);
        fixture::StdoutCapture out;
        LoadShaders();
        for (int i = 0; i < frames; ++i) RenderFrame();
        EXPECT_EQ(out.Text(), "Load Shader.\n");
        return device.BackBuffer();
    }
    fixture::WorkingDirectory directory;
    fixture::HeadlessDevice device;
};

// The 8-bit value expected for a colour: clamped to 0..1, scaled and rounded. 0.75 gives 191.25,
// so 191; 0.5 gives 127.5, so 128.
int Channel(double value) {
    return static_cast<int>(std::lround(255.0 * std::min(1.0, std::max(0.0, value))));
}

TEST_F(PictureTest, SceneGradientReachesTheScreenUnflipped) {
    const std::vector<uint8_t> image = Render(fixture::kGradientShader);
    // The corners reveal a flip: green at (0, 599) should be about 255 and would be near 0 upside
    // down. The half added below is the pixel's centre, where the shader is evaluated.
    const int points[][2] = {{0, 0}, {799, 0}, {0, 599}, {799, 599}, {400, 300}, {123, 456}};
    for (const auto& p : points) {
        const auto pixel = device.Pixel(image, p[0], p[1]);
        EXPECT_NEAR(pixel.r, Channel((p[0] + 0.5) / 800), 1) << p[0] << "," << p[1];
        EXPECT_NEAR(pixel.g, Channel((p[1] + 0.5) / 600), 1) << p[0] << "," << p[1];
        EXPECT_NEAR(pixel.b, 64, 1);
    }
}

TEST_F(PictureTest, FloatTargetKeepsValuesAboveOne) {
    const std::vector<uint8_t> image = Render(R"(
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(3.0, 6.0 * uv.x, 1000.0, 1); }
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR {
    float4 s = tex2D(scene, uv);
    return float4(s.r / 4.0, s.g / 8.0, s.b / 2000.0, 1);
}
)");
    // A target that clamped to 1 would give red 0.25 and blue near 0. Kept in full, 3.0 / 4 is
    // 0.75 and 1000 / 2000 is 0.5.
    const auto pixel = device.Pixel(image, 600, 10);
    EXPECT_EQ(pixel.r, Channel(0.75));
    EXPECT_NEAR(pixel.g, Channel(6.0 * 600.5 / 800 / 8.0), 1);
    EXPECT_EQ(pixel.b, Channel(0.5));
}

TEST_F(PictureTest, FinalPassWrapsAndFiltersLinearly) {
    // Scene: vertical stripes, 1.0 on even columns and 0.0 on odd ones.
    const std::vector<uint8_t> image = Render(R"(
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    float column = floor(uv.x * 800.0);
    return float4(fmod(column, 2.0) < 0.5 ? 1.0 : 0.0, uv.y, 0, 1);
}
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR {
    float2 wrapped = tex2D(scene, uv + float2(0.5, 0.5)).rg;
    float between = tex2D(scene, uv + float2(0.5 / 800.0, 0)).r;
    return float4(wrapped, between, 1);
}
)");
    // (600, 450) + half the frame wraps around to (200, 150).
    const auto pixel = device.Pixel(image, 600, 450);
    // With clamping instead of wrapping, the sample would come from column 799, which is odd and
    // therefore 0.
    EXPECT_NEAR(pixel.r, 255, 1);  // column 200 is even
    EXPECT_NEAR(pixel.g, Channel(150.5 / 600), 1);
    // Half a texel to the right lands between two texels: their average.
    EXPECT_NEAR(pixel.b, Channel(0.5), 1);
    EXPECT_NEAR(device.Pixel(image, 601, 450).r, 0, 1);
}

TEST_F(PictureTest, ConstantsHoldTheClockAndZeroElsewhere) {
    stand_in::testing::SetTimeSource(FakeClock);
    fake_now = 5000;
    const char* shader = R"(
float4 c[64] : register(c0);
sampler2D scene : register(s0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    float others = abs(c[0].y) + abs(c[0].z) + abs(c[0].w);
    for (int i = 1; i < 64; i++) others += dot(abs(c[i]), 1);
    return float4(c[0].x, others, 0, 1);
}
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return float4(tex2D(scene, uv).rg * float2(0.25, 1), 0, 1); }
)";
    directory.WriteShader(shader);
    fixture::StdoutCapture out;
    LoadShaders();
    RenderFrame();  // sees 0.0, starts the clock
    fake_now += 2000;
    RenderFrame();  // sees 0.0, clock now 2.0
    RenderFrame();  // sees 2.0
    // This fixture has no TearDown that restores the time source, so the test does it, or later
    // tests would run on the fake counter.
    stand_in::testing::SetTimeSource(nullptr);
    const auto pixel = device.Pixel(device.BackBuffer(), 10, 10);
    // The scene target holds 2.0 and the final pass scales it by 0.25 to fit the screen. Green
    // sums absolute values of all other components, so stray values of opposite sign cannot cancel
    // out.
    EXPECT_EQ(pixel.r, Channel(0.5));
    EXPECT_EQ(pixel.g, 0);
}

}  // namespace
