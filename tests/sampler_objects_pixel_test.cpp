// Which texture a lookup reads, drawn on the headless device: stage k holds a
// texture whose one texel is (k + 1, 0, 0, 1), so each case's red channel adds
// up, with its weights, the stages its lookups read. The expected value is
// worked out below each case from the register Windows gives each sampler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3d9_api.h"
#include "headless_device.h"
#include "pixel_target.h"
#include "shader_compile.h"
#include "stand_in_testing.h"

namespace {

constexpr int kSize = 4;
constexpr int kStages = 6;

struct PixelCase {
    const char* name;
    const char* hlsl;  // ps_main returns float4(red, 0, 0, 1)
    float red;
};

void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class SamplerObjectPixelTest : public ::testing::TestWithParam<PixelCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(headless_.ok());
        device_ = Shell.device;
        ASSERT_NO_FATAL_FAILURE(target_.Bind(device_, kSize, kSize));
        for (int stage = 0; stage < kStages; ++stage) {
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT,
                                             &texture, nullptr),
                      S_OK);
            textures_.push_back(texture);
            const float texel[4] = {static_cast<float>(stage + 1), 0, 0, 1};
            ASSERT_TRUE(stand_in::testing::UploadTexture(texture, texel, 1, 1));
            ASSERT_EQ(device_->SetTexture(static_cast<DWORD>(stage), texture), S_OK);
        }
    }

    void TearDown() override {
        if (device_) {
            device_->SetPixelShader(nullptr);
            for (int stage = 0; stage < kStages; ++stage)
                device_->SetTexture(static_cast<DWORD>(stage), nullptr);
        }
        for (IDirect3DTexture9* texture : textures_) texture->Release();
        if (shader_) shader_->Release();
    }

    void Draw(const std::string& hlsl) {
        shader_ = fixture::CreateShader(device_, hlsl);
        ASSERT_NE(shader_, nullptr);
        target_.DrawQuad(shader_);
    }

    float RedAt(int x, int y) { return target_.PixelAt(x, y)[0]; }

    fixture::HeadlessDevice headless_;
    IDirect3DDevice9* device_ = nullptr;
    fixture::PixelTarget target_;
    IDirect3DPixelShader9* shader_ = nullptr;
    std::vector<IDirect3DTexture9*> textures_;
};

TEST_P(SamplerObjectPixelTest, ReadsTheTextureWindowsBinds) {
    const PixelCase& c = GetParam();
    Draw(c.hlsl);
    EXPECT_NEAR(RedAt(1, 2), c.red, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    SamplerObjects, SamplerObjectPixelTest,
    ::testing::Values(
        // The pair tex with sam takes s0 (1), sam itself s1 (2): 10 * 1 + 2.
        PixelCase{"PairBeforeItsSampler",
                  "Texture2D tex; sampler sam;\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(10 * tex.Sample(sam, uv).r + tex2D(sam, uv).r, 0, 0, 1);\n}",
                  12},
        // sam, two registers, is placed first (s0, s1); the pair takes s2: 10 * 3 + 2.
        PixelCase{"LargerArrayBeforeThePair",
                  "Texture2D tex; sampler sam[2];\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(10 * tex.Sample(sam[0], uv).r + tex2D(sam[1], uv).r, 0, 0, "
                  "1);\n}",
                  32},
        // Declaration order: sam0 s0 (1), sam1 s1 (2), sam2 s2 (3): 100 * 2 + 10 * 1 + 3.
        PixelCase{"SamplersInDeclarationOrder",
                  "sampler sam0; sampler sam1; sampler sam2;\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(100 * tex2D(sam1, uv).r + 10 * tex2D(sam0, uv).r +\n"
                  "                  tex2D(sam2, uv).r, 0, 0, 1);\n}",
                  213},
        // s[2] is s2 (3), s[0] s0 (1): 10 * 3 + 1.
        PixelCase{"ArrayElementsByConstants",
                  "sampler2D s[3];\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(10 * tex2D(s[2], uv).r + tex2D(s[0], uv).r, 0, 0, 1);\n}",
                  31},
        // The pair of b, sampled first, takes s0 (1), a's s1 (2): 10 * 1 + 2.
        PixelCase{"PairsInTheOrderFirstSampled",
                  "Texture2D a; Texture2D b; SamplerState s;\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(10 * b.Sample(s, uv).r + a.Sample(s, uv).r, 0, 0, 1);\n}",
                  12},
        // t[2] with s first (s0: 1), then t[0] with s (s1: 2): 10 * 1 + 2.
        PixelCase{"TextureArrayElements",
                  "Texture2D t[3]; SamplerState s;\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(10 * t[2].Sample(s, uv).r + t[0].Sample(s, uv).r, 0, 0, 1);\n"
                  "}",
                  12},
        // The loop, unrolled, reads s[0] (1), s[1] (2) and s[2] (3): 1 + 10 * 2 + 100 * 3.
        PixelCase{"LoopOverASamplerArray",
                  "sampler2D s[3];\n"
                  "static const float weight[3] = {1, 10, 100};\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    float sum = 0;\n"
                  "    for (int i = 0; i < 3; i++) sum += tex2D(s[i], uv).r * weight[i];\n"
                  "    return float4(sum, 0, 0, 1);\n}",
                  321},
        // The constant condition picks b, at s5 (6).
        PixelCase{"LocalChosenByAConstantCondition",
                  "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                  "static const bool useB = true;\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    sampler2D s = a;\n    if (useB) s = b;\n"
                  "    return float4(tex2D(s, uv).r, 0, 0, 1);\n}",
                  6},
        // pick(true) is b at s3 (4), pick(false) a at s1 (2): 10 * 4 + 2.
        PixelCase{"ReturnedByAFunction",
                  "sampler2D a : register(s1); sampler2D b : register(s3);\n"
                  "sampler2D pick(bool second) { if (second) return b; return a; }\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(10 * tex2D(pick(true), uv).r + tex2D(pick(false), uv).r, 0, "
                  "0, 1);\n}",
                  42},
        // other is declared first (s0: 1), layer.image after it (s1: 2): 10 * 2 + 1.
        PixelCase{"StructField",
                  "struct Layer { float4 tint; sampler2D image; };\n"
                  "sampler2D other; Layer layer;\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(10 * tex2D(layer.image, uv).r + tex2D(other, uv).r, 0, 0, "
                  "1);\n}",
                  21},
        // look(b) and look(a) through one function: b's pair s0 (1), a's s1 (2): 10 * 1 + 2.
        PixelCase{"TexturesThroughAParameter",
                  "Texture2D a; Texture2D b; SamplerState s;\n"
                  "float4 look(Texture2D t, float2 uv) { return t.Sample(s, uv); }\n"
                  "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
                  "    return float4(10 * look(b, uv).r + look(a, uv).r, 0, 0, 1);\n}",
                  12}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

}  // namespace
