// A scene shader whose loops never end still gives a frame on the real
// (llvmpipe) device: the compiler bounds every invocation's loop iterations,
// and pixels whose loops end on their own come out as written. The loops keep
// a way out, so that the code after them stays live and is not optimised away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "headless_device.h"
#include "host_fixture.h"
#include "pipeline.h"
#include "stand_in_testing.h"

namespace {

int Channel(double value) {
    return static_cast<int>(std::lround(255.0 * std::min(1.0, std::max(0.0, value))));
}

class RunawayShaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(ShaderConstants, 0, sizeof ShaderConstants);
        ShaderClock = {false, 0};
        stand_in::testing::ResetKeys();
        ASSERT_TRUE(device.ok());
    }
    std::vector<uint8_t> Render(const std::string& scene) {
        directory.WriteShader(scene +
                              "sampler2D scene : register(s0);\n"
                              "float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR "
                              "{ return tex2D(scene, uv); }\n");
        fixture::StdoutCapture out;
        LoadShaders();
        RenderFrame();
        EXPECT_EQ(out.Text(), "Load Shader.\n");
        return device.BackBuffer();
    }
    // The right half ends its loops by itself: a counted for loop, a while
    // loop and a do-while loop in a called function, each under the budget.
    void ExpectFinitePixelsRight(const std::vector<uint8_t>& image) {
        for (const int x : {420, 600, 799}) {
            for (const int y : {0, 300, 599}) {
                const auto pixel = device.Pixel(image, x, y);
                EXPECT_NEAR(pixel.r, Channel(0.5), 1) << x << "," << y;
                EXPECT_NEAR(pixel.g, Channel(0.3), 1) << x << "," << y;
                EXPECT_NEAR(pixel.b, Channel((y + 0.5) / 600), 1) << x << "," << y;
            }
        }
    }
    fixture::WorkingDirectory directory;
    fixture::HeadlessDevice device;
};

const char kFiniteHalf[] = R"(
float halves(float x) { float s = 0; do { s += 0.125; } while (s < x); return s; }
float4 finite_loops(float2 uv) {
    float r = 0;
    for (int i = 0; i < 200; i++) r += 0.0025;
    float g = 0;
    while (g < 299.5) g += 1;
    return float4(r, g / 1000, halves(uv.y) - halves(uv.y) + uv.y, 1);
}
)";

TEST_F(RunawayShaderTest, EndlessWhileLoopStillRendersAFrame) {
    const std::vector<uint8_t> image = Render(std::string(kFiniteHalf) + R"(
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    if (uv.x >= 0.5) return finite_loops(uv);
    float t = 0;
    while (true) { t += 1; if (t < 0) break; }
    return float4(0, 0, t, 1);
}
)");
    ExpectFinitePixelsRight(image);
}

TEST_F(RunawayShaderTest, LoopThatNaNKeepsGoingStillRendersAFrame) {
    // The step is NaN at run time: !(t >= 1) stays true for ever.
    const std::vector<uint8_t> image = Render(std::string(kFiniteHalf) + R"(
float time : register(c0);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    if (uv.x >= 0.5) return finite_loops(uv);
    float nan = (time * 0.0) / (time * 0.0);
    float s = 0;
    for (float t = 0; !(t >= 1); t += nan) s += 1;
    return float4(0, 0, s, 1);
}
)");
    ExpectFinitePixelsRight(image);
}

TEST_F(RunawayShaderTest, EndlessLoopsNestedInCalledFunctionsStillRenderAFrame) {
    const std::vector<uint8_t> image = Render(std::string(kFiniteHalf) + R"(
float forever(float x) { do { x += 1; } while (x > -1); return x; }
float4 ps_main(float2 uv : TEXCOORD0) : COLOR {
    if (uv.x >= 0.5) return finite_loops(uv);
    float t = uv.x;
    for (float a = 0; a >= 0; a += 1) {
        for (int i = 0; i < 100; i++) t += forever(t);
    }
    return float4(0, 0, t, 1);
}
)");
    ExpectFinitePixelsRight(image);
}

}  // namespace
