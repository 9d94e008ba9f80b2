// Loading main.fx: the order of the steps against a recording device, and the
// failure table against the real headless device and compiler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_device.h"
#include "host_fixture.h"
#include "pipeline.h"
#include "recording_device.h"
#include "shell.h"
#include "stand_in_testing.h"

namespace {

const char* const kSyntaxErrorInScene = R"(
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.25 1); }
float4 ps_main_f(float2 uv : TEXCOORD0) : COLOR { return 1; }
)";

// The author has not written the final pass yet.
const char* const kErrorOnlyInFinal = R"(
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.25, 1); }
)";

// Strips the serial numbers the fake gives its objects.
std::string Plain(std::string call) {
    for (size_t at; (at = call.find('#')) != std::string::npos;) {
        size_t end = at + 1;
        while (end < call.size() && isdigit(static_cast<unsigned char>(call[end]))) ++end;
        call.erase(at, end - at);
    }
    return call;
}

std::vector<std::string> Plain(const std::vector<std::string>& calls) {
    std::vector<std::string> plain;
    for (const auto& call : calls) plain.push_back(Plain(call));
    return plain;
}

class RecordedLoadTest : public ::testing::Test {
protected:
    void Install(fake::DeviceBehaviour behaviour = {}) {
        Shell.device = fake::CreateRecordingDevice(&log, std::move(behaviour));
        log.probe = [this](const std::string&) {
            std::string printed = out.Fresh();
            return printed.empty() ? std::string() : "print " + printed;
        };
    }
    void TearDown() override {
        ReleaseShaderResources();
        if (Shell.device) Shell.device->Release();
        Shell.device = nullptr;
        EXPECT_EQ(fake::LiveFakeObjects(), 0);
    }
    fixture::WorkingDirectory directory;
    fixture::StdoutCapture out;
    fake::CallLog log;
};

const std::vector<std::string> kCompleteLoad = {
    "CreatePixelShader -> shader", "CreatePixelShader -> shader",     "print Load Shader.\n",
    "GetBackBuffer 0 0 0",         "CreateTexture 800x600 1 1 116 0", "GetSurfaceLevel texture 0",
    "SetSamplerState 0 5 2",       "SetSamplerState 0 6 2",           "SetSamplerState 0 7 2",
    "SetSamplerState 0 1 1",       "SetSamplerState 0 2 1",
};

TEST_F(RecordedLoadTest, CompleteLoadRunsItsStepsInOrder) {
    directory.WriteShader(fixture::kGradientShader);
    Install();
    LoadShaders();
    EXPECT_EQ(Plain(log.calls), kCompleteLoad);
}

TEST_F(RecordedLoadTest, ReloadReleasesEverythingFirstInTheFixedOrder) {
    directory.WriteShader(fixture::kGradientShader);
    Install();
    LoadShaders();
    const std::string scene = log.calls[0].substr(log.calls[0].find("shader#"));
    const std::string final_one = log.calls[1].substr(log.calls[1].find("shader#"));
    log.calls.clear();
    LoadShaders();

    std::vector<std::string> expected = {
        "Release texture", "Release level0(texture)", "Release back_buffer",
        "Release shader",  "Release shader",
    };
    expected.insert(expected.end(), kCompleteLoad.begin(), kCompleteLoad.end());
    EXPECT_EQ(Plain(log.calls), expected);
    // The scene shader goes before the final one.
    EXPECT_EQ(log.calls[3], "Release " + scene);
    EXPECT_EQ(log.calls[4], "Release " + final_one);
}

TEST_F(RecordedLoadTest, ReleasingAnEmptySetDoesNothing) {
    Install();
    ReleaseShaderResources();
    ReleaseShaderResources();
    EXPECT_TRUE(log.calls.empty());
}

struct RecordedFailure {
    const char* name;
    fake::DeviceBehaviour behaviour;
    std::vector<std::string> calls;
    bool scene, final_shader, back_buffer, texture, surface;
};

class RecordedFailureTest : public RecordedLoadTest,
                            public ::testing::WithParamInterface<RecordedFailure> {};

TEST_P(RecordedFailureTest, PrintsOneLineAndKeepsWhatWasMade) {
    const RecordedFailure& failure = GetParam();
    directory.WriteShader(fixture::kGradientShader);
    Install(failure.behaviour);
    LoadShaders();
    log.Add("end");
    std::vector<std::string> expected = failure.calls;
    expected.push_back("end");
    EXPECT_EQ(Plain(log.calls), expected);
    EXPECT_EQ(ShaderResources.scene_shader != nullptr, failure.scene);
    EXPECT_EQ(ShaderResources.final_shader != nullptr, failure.final_shader);
    EXPECT_EQ(ShaderResources.back_buffer != nullptr, failure.back_buffer);
    EXPECT_EQ(ShaderResources.target_texture != nullptr, failure.texture);
    EXPECT_EQ(ShaderResources.target_surface != nullptr, failure.surface);
}

fake::DeviceBehaviour ShaderCreationFails() {
    fake::DeviceBehaviour behaviour;
    behaviour.create_pixel_shader = D3DERR_INVALIDCALL;
    return behaviour;
}

fake::DeviceBehaviour TextureCreationFails() {
    fake::DeviceBehaviour behaviour;
    behaviour.texture_creation_fails = true;
    return behaviour;
}

INSTANTIATE_TEST_SUITE_P(
    Load, RecordedFailureTest,
    ::testing::Values(
        RecordedFailure{"SceneShaderCannotBeCreated",
                        ShaderCreationFails(),
                        {"CreatePixelShader -> failed",
                         "print Error : main.fx: the device cannot create the ps_main shader\n"},
                        false,
                        false,
                        false,
                        false,
                        false},
        RecordedFailure{
            "RenderTargetCannotBeCreated",
            TextureCreationFails(),
            {"CreatePixelShader -> shader", "CreatePixelShader -> shader", "print Load Shader.\n",
             "GetBackBuffer 0 0 0", "CreateTexture 800x600 1 1 116 0",
             "print Error : main.fx: cannot create the 800 x 600 float render "
             "target\n"},
            true,
            true,
            true,
            false,
            false}),
    [](const auto& info) { return std::string(info.param.name); });

// The failure table on the real compiler and device.
struct LoadCase {
    const char* name;
    const char* shader;  // nullptr: no main.fx at all
    const char* output_prefix;
    bool scene, final_shader, complete;
};

class RealLoadTest : public ::testing::TestWithParam<LoadCase> {
protected:
    fixture::WorkingDirectory directory;
    fixture::HeadlessDevice device;
};

TEST_P(RealLoadTest, FailureTable) {
    const LoadCase& c = GetParam();
    ASSERT_TRUE(device.ok());
    if (c.shader) directory.WriteShader(c.shader);
    fixture::StdoutCapture out;
    LoadShaders();
    const std::string printed = out.Text();

    EXPECT_EQ(printed.rfind(c.output_prefix, 0), 0u) << printed;
    // One report per load: either one error or the success line, never both.
    const bool loaded = printed == "Load Shader.\n";
    EXPECT_EQ(loaded, c.complete) << printed;
    if (!loaded) {
        EXPECT_EQ(printed.find("Load Shader."), std::string::npos);
        EXPECT_EQ(printed.find("Error : ", 1), std::string::npos) << printed;
    }
    EXPECT_EQ(ShaderResources.scene_shader != nullptr, c.scene);
    EXPECT_EQ(ShaderResources.final_shader != nullptr, c.final_shader);
    EXPECT_EQ(ShaderResources.back_buffer != nullptr, c.complete);
    EXPECT_EQ(ShaderResources.target_texture != nullptr, c.complete);
    EXPECT_EQ(ShaderResources.target_surface != nullptr, c.complete);
}

INSTANTIATE_TEST_SUITE_P(
    Load, RealLoadTest,
    ::testing::Values(LoadCase{"GoodFile", fixture::kGradientShader, "Load Shader.\n", true, true,
                               true},
                      LoadCase{"SyntaxErrorInScene", kSyntaxErrorInScene, "Error : main.fx(2,",
                               false, false, false},
                      LoadCase{"ErrorOnlyInFinal", kErrorOnlyInFinal,
                               "Error : main.fx(1,1): error: entry point 'ps_main_f' not found",
                               true, false, false},
                      LoadCase{"MissingFile", nullptr, "Error : main.fx", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReloadTest, EachLoadReadsTheFileAfresh) {
    fixture::WorkingDirectory directory;
    fixture::HeadlessDevice device;
    ASSERT_TRUE(device.ok());
    fixture::StdoutCapture out;
    directory.WriteShader(kSyntaxErrorInScene);
    LoadShaders();
    EXPECT_EQ(out.Fresh().rfind("Error : ", 0), 0u);
    directory.WriteShader(fixture::kGradientShader);
    // The edit alone changes nothing until the next load.
    EXPECT_EQ(ShaderResources.scene_shader, nullptr);
    LoadShaders();
    EXPECT_EQ(out.Fresh(), "Load Shader.\n");
    EXPECT_NE(ShaderResources.scene_shader, nullptr);
}

TEST(ReloadTest, HundredLoadsLeaveNoObjectBehind) {
    fixture::WorkingDirectory directory;
    fixture::HeadlessDevice device;
    ASSERT_TRUE(device.ok());
    directory.WriteShader(fixture::kGradientShader);
    fixture::StdoutCapture out;
    LoadShaders();
    const int after_first = stand_in::testing::LiveGlObjectCount(Shell.device);
    for (int i = 0; i < 100; ++i) LoadShaders();
    EXPECT_EQ(stand_in::testing::LiveGlObjectCount(Shell.device), after_first);
    ReleaseShaderResources();
    EXPECT_LT(stand_in::testing::LiveGlObjectCount(Shell.device), after_first);
}

}  // namespace
