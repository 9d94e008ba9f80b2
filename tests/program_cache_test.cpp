// A save makes the host's compile requests again in the background and the
// device's program cache make the new programs ready; F5 then takes them,
// with the picture a compile at F5 gives, and a save that does not compile
// changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_device.h"
#include "host_fixture.h"
#include "pipeline.h"
#include "shell.h"
#include "stand_in_testing.h"

namespace {

std::string SolidShader(const char* colour) {
    return std::string("float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(") + colour +
           "); }\n"
           "sampler2D scene : register(s0);\n"
           "float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv); }\n";
}

class ProgramCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.ok());
        directory_.WriteShader(SolidShader("1, 0, 0, 1"));
        LoadShaders();
        ASSERT_NE(ShaderResources.scene_shader, nullptr);
        RenderFrame();
        ASSERT_EQ(stand_in::testing::WarmProgramsReady(Shell.device), 0);
    }
    void TearDown() override { ReleaseShaderResources(); }

    bool WarmedUp(int count) {
        return stand_in::testing::WaitForCompilesAhead() &&
               stand_in::testing::WaitForWarmPrograms(Shell.device, count);
    }

    fixture::HeadlessDevice::Rgba8 Centre() {
        RenderFrame();
        return device_.Pixel(device_.BackBuffer(), 400, 300);
    }

    fixture::StdoutCapture out_;
    fixture::WorkingDirectory directory_;
    fixture::HeadlessDevice device_;
};

TEST_F(ProgramCacheTest, F5TakesWhatTheSaveWarmedUp) {
    directory_.WriteShader(SolidShader("0, 1, 0, 1"));
    ASSERT_TRUE(WarmedUp(2)) << "both entry points, warmed up after the save";
    LoadShaders();
    EXPECT_EQ(stand_in::testing::WarmProgramsReady(Shell.device), 0) << "both taken";
    const auto pixel = Centre();
    EXPECT_EQ(pixel.r, 0);
    EXPECT_EQ(pixel.g, 255);
    EXPECT_EQ(pixel.b, 0);
}

// The next frame after the warm-up draws the new programs once more in the
// device's own context, for F5 to take them with the driver's work done: the
// picture stays the old shaders' and the programs stay ready.
TEST_F(ProgramCacheTest, TheNextFrameDrawsWhatIsReadyWithoutChangingThePicture) {
    RenderFrame();
    const std::vector<uint8_t> before = device_.BackBuffer();
    std::vector<float> scene_before;
    ASSERT_TRUE(stand_in::testing::ReadSurface(ShaderResources.target_surface, &scene_before,
                                               nullptr, nullptr));
    directory_.WriteShader(SolidShader("0, 1, 0, 1"));
    ASSERT_TRUE(WarmedUp(2));
    EXPECT_EQ(stand_in::testing::WarmProgramsDrawnAhead(Shell.device), 0);
    RenderFrame();
    EXPECT_EQ(stand_in::testing::WarmProgramsDrawnAhead(Shell.device), 2);
    EXPECT_EQ(stand_in::testing::WarmProgramsReady(Shell.device), 2) << "still F5's to take";
    EXPECT_EQ(device_.BackBuffer(), before);
    std::vector<float> scene_after;
    ASSERT_TRUE(stand_in::testing::ReadSurface(ShaderResources.target_surface, &scene_after,
                                               nullptr, nullptr));
    EXPECT_EQ(scene_after, scene_before);
    RenderFrame();
    EXPECT_EQ(stand_in::testing::WarmProgramsDrawnAhead(Shell.device), 2) << "each drawn once";
    LoadShaders();
    EXPECT_EQ(stand_in::testing::WarmProgramsReady(Shell.device), 0);
    const auto pixel = Centre();
    EXPECT_EQ(pixel.g, 255);
    EXPECT_EQ(pixel.r, 0);
}

TEST_F(ProgramCacheTest, ASaveThatDoesNotCompileWarmsNothingUp) {
    directory_.WriteShader(SolidShader("0, 1, 0 1"));
    // The background compile fails; F5 reports it as ever.
    const int made = stand_in::testing::CompilesMadeAhead();
    ASSERT_TRUE(stand_in::testing::WaitForCompilesAhead());
    EXPECT_EQ(stand_in::testing::CompilesMadeAhead(), made + 2);
    EXPECT_EQ(stand_in::testing::WarmProgramsReady(Shell.device), 0);
    out_.Fresh();
    LoadShaders();
    EXPECT_EQ(ShaderResources.scene_shader, nullptr);
    EXPECT_NE(out_.Fresh().find("Error : "), std::string::npos);
}

}  // namespace
