// Intrinsics and the translation of control flow, compiled by the host's
// compiler, drawn on the headless device and read back: each pixel holds
// what Direct3D computes, worked out by hand below each case.
#include <gtest/gtest.h>

#include <string>

#include "d3d9_api.h"
#include "headless_device.h"
#include "pixel_target.h"
#include "shader_compile.h"

namespace {

constexpr int kSize = 8;

using fixture::Rgba;

struct PixelCase {
    const char* name;
    const char* body;  // of `float4 ps_main(float2 vpos : VPOS) : COLOR`, reading float4 x : c1
    Rgba x;
    Rgba expected;
    float tolerance = 1e-5f;
};

void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class IntrinsicPixelTest : public ::testing::TestWithParam<PixelCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(headless_.ok());
        device_ = Shell.device;
        ASSERT_NO_FATAL_FAILURE(target_.Bind(device_, kSize, kSize));
    }

    void TearDown() override {
        if (device_) device_->SetPixelShader(nullptr);
        if (shader_) shader_->Release();
    }

    // Compiles the shader from main.fx as the host does and draws it over the target.
    void Draw(const std::string& hlsl, const Rgba& x) {
        const fixture::CompiledShader compiled = fixture::CompileMainFx(hlsl);
        ASSERT_EQ(compiled.hr, S_OK) << compiled.messages;
        ASSERT_EQ(device_->CreatePixelShader(compiled.code.data(), &shader_), S_OK);
        ASSERT_EQ(device_->SetPixelShaderConstantF(1, x.data(), 1), S_OK);
        target_.DrawQuad(shader_);
    }

    Rgba PixelAt(int x, int y) { return target_.PixelAt(x, y); }

    fixture::HeadlessDevice headless_;
    IDirect3DDevice9* device_ = nullptr;
    fixture::PixelTarget target_;
    IDirect3DPixelShader9* shader_ = nullptr;
};

TEST_P(IntrinsicPixelTest, MatchesDirect3D) {
    const PixelCase& c = GetParam();
    Draw(std::string("float4 x : register(c1);\n"
                     "float4 ps_main(float2 vpos : VPOS) : COLOR\n{\n") +
             c.body + "\n}\n",
         c.x);
    // Pixel (3, 2): away from the edges, where derivatives are computed in the quad.
    const Rgba pixel = PixelAt(3, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pixel[i], c.expected[i], c.tolerance) << "component " << i;
}

// In a long program a loop of a few trips and much work is written so that the driver keeps
// it a loop: it still runs 4 times. The long part is x.y (0) times finite values; per trip
// t = 0..3 the loop adds 1.5, 2.75, 10, 17.25.
TEST_F(IntrinsicPixelTest, FewTripLoopKeptALoopRunsAsCounted) {
    std::string long_part;
    for (int k = 0; k < 40; ++k)
        long_part += "  p += x.y * Heavy(x.x + " + std::to_string(k) + ");\n";
    Draw(
        "float4 x : register(c1);\n"
        "float Heavy(float v) {\n"
        "  float a = sin(v) * cos(v * 1.7) + frac(v * 3.1) * sqrt(abs(v) + 2.0);\n"
        "  float b = exp2(-abs(a)) * log2(a * a + 3.0) + min(a, 2.0);\n"
        "  return a * b + max(a - b, 0.25) * saturate(b * 0.5 + v);\n"
        "}\n"
        "float4 ps_main(float2 vpos : VPOS) : COLOR {\n"
        "  float p = 0;\n" +
            long_part +
            "  float s = 0, n = 0;\n"
            "  for (int i = 0; i < 4; i++) {\n"
            "    float t = x.x * i;\n"
            "    s += t * t + frac(t * 0.25) + abs(t - 1.5) + min(t, 2) + max(t - 1, 0)\n"
            "         + step(2, t) + floor(t / 2);\n"
            "    n += 1;\n"
            "  }\n"
            "  return float4(s, n, p, 1);\n"
            "}\n",
        {1, 0, 0, 0});
    const Rgba pixel = PixelAt(3, 2);
    const Rgba expected = {31.5f, 4, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(pixel[i], expected[i], 1e-5f) << "component " << i;
}

constexpr float kPi = 3.14159265f;

INSTANTIATE_TEST_SUITE_P(
    Intrinsics, IntrinsicPixelTest,
    ::testing::Values(
        // x - floor(x): (-1.25 - -2, 2.5 - 2, 3 - 3, -0.75 - -1).
        PixelCase{"frac", "return frac(x);", {-1.25f, 2.5f, 3, -0.75f}, {0.75f, 0.5f, 0, 0.25f}},
        // floor(x + 0.5): 2.5 goes up to 3 (not to the even 2); -0.4 -> 0, -6.6 -> -7.
        PixelCase{"round", "return round(x);", {2.5f, -0.4f, -6.6f, 7.6f}, {3, 0, -7, 8}},
        // x - y * trunc(x / y): the dividend's sign.
        PixelCase{"fmod_and_float_remainder",
                  "return float4(fmod(x.x, x.y), fmod(-x.x, x.y), fmod(x.z, x.w), -x.z % x.w);",
                  {7, -3, 5.5f, 2},
                  {1, -1, 1.5f, -1.5f}},
        // y = 0 (either sign) gives pi left of the origin and 0 at it; atan2(1, 0) is pi/2.
        PixelCase{
            "atan2_on_the_axes",
            "return float4(atan2(x.x, x.y), atan2(-x.x, x.y), atan2(x.x, x.x), atan2(x.z, x.x));",
            {0, -1, 1, 0},
            {kPi, kPi, 0, kPi / 2},
            1e-6f},
        // acos(0) is the polynomial's constant 1.5707288; asin is pi/2 - acos.
        // acos(0.5) = sqrt(0.5) * (1.5707288 + 0.5 * (-0.2121144 + 0.5 * (0.074261
        // - 0.5 * 0.0187293))) = 0.70710678 * 1.4808957 = 1.0471513.
        PixelCase{"acos_asin_as_direct3d",
                  "return float4(acos(x.x), asin(x.x), acos(x.y), asin(-x.y));",
                  {0, 0.5f, 0, 0},
                  {1.5707288f, 0.0000675f, 1.0471513f, -0.523645f},
                  2e-6f},
        // Whole exponents multiply out, keeping a negative base's sign; other
        // exponents raise the magnitude.
        PixelCase{"pow",
                  "return float4(pow(x.x, 3), pow(x.y, 0.5), pow(x.z, x.w), pow(x.z, 2));",
                  {-2, -4, 2, 10},
                  {-8, 2, 1024, 4},
                  1e-3f},
        // log10(1000) = log2(1000) * 0.30103 = 9.9657843 * 0.30103.
        PixelCase{"exponentials_and_logarithms",
                  "return float4(exp2(x.x), log2(x.y), log10(x.z), ldexp(x.w, x.x));",
                  {3, 8, 1000, 1.5f},
                  {8, 3, 3, 12},
                  1e-4f},
        PixelCase{"roots_and_reciprocal",
                  "return float4(sqrt(x.x), rsqrt(x.x), 1 / x.y, rsqrt(x.z));",
                  {16, 4, 0.25f, 0},
                  {4, 0.25f, 0.25f, 2},
                  1e-5f},
        // tanh stays finite far out; sinh(0) = 0, cosh(0) = 1.
        PixelCase{"hyperbolic",
                  "return float4(tanh(x.x), tanh(-x.x), sinh(x.y), cosh(x.y));",
                  {100, 0, 0, 0},
                  {1, -1, 0, 1}},
        // a + t (b - a); saturate; step is x >= edge; smoothstep(0, 2, 0.5):
        // t = 0.25, t * t * (3 - 2t) = 0.0625 * 2.5.
        PixelCase{"lerp_saturate_step_smoothstep",
                  "return float4(lerp(x.x, x.y, x.z), saturate(x.y), step(x.z, x.z), "
                  "smoothstep(0, x.x, 2 * x.z));",
                  {2, 6, 0.25f, 0},
                  {3, 1, 1, 0.15625f}},
        PixelCase{"min_max_clamp_sign",
                  "return float4(min(x.x, x.y), max(x.x, x.y), clamp(x.z, x.x, x.y), sign(x.w));",
                  {-1, 3, 5, -0.5f},
                  {-1, 3, 3, -1}},
        // length(3, 4) = 5; normalize(0, 3, 4) = (0, 0.6, 0.8).
        PixelCase{"length_and_normalize",
                  "return float4(length(x.xy), normalize(float3(0, x.xy)));",
                  {3, 4, 0, 0},
                  {5, 0, 0.6f, 0.8f}},
        // faceforward(n, i, ng) is n only when dot(ng, i) < 0: at 0 it is -n.
        PixelCase{"faceforward_at_a_right_angle",
                  "return float4(faceforward(x.xy, x.zw, x.wz), faceforward(x.xy, x.zw, -x.zw));",
                  {10, 20, 1, 0},
                  {-10, -20, 10, 20}},
        // From inside glass (eta 1.5) at 45 degrees, the ray reflects entirely: refract is 0.
        PixelCase{"refract_total_reflection",
                  "return float4(refract(normalize(float3(1, -1, 0)), float3(0, 1, 0), x.x), 1);",
                  {1.5f, 0, 0, 0},
                  {0, 0, 0, 1}},
        // 1 / 0 is infinite, 0 / 0 is NaN, read from registers so that nothing folds.
        // ps_3_0 divides as a * rcp(b) with 0 times anything 0, so inf - inf makes the NaN.
        PixelCase{"isnan_isinf_isfinite",
                  "float inf = x.x / x.y; float nan = inf - (x.z + 1) / x.w;\n"
                  "return float4(isinf(inf), isnan(nan), isfinite(inf), isfinite(x.x));",
                  {1, 0, 0, 0},
                  {1, 1, 0, 1}},
        // 0 / 0 is 0 and compares as 0.
        PixelCase{"zero_divided_by_zero",
                  "float n = x.y / x.y;\n"
                  "return float4(n, n >= 0 && n <= 0, (x.yy / x.yz).y, x.y / x.x);",
                  {1, 0, 0, 0},
                  {0, 1, 0, 0}},
        // VPOS grows by one per pixel to the right and per row down.
        PixelCase{"derivatives_of_vpos",
                  "return float4(ddx(vpos.x), ddy(vpos.y), ddx(vpos.y), ddy(vpos.x * x.x));",
                  {3, 0, 0, 0},
                  {1, 1, 0, 0}},
        PixelCase{"any_all",
                  "return float4(any(x.xy), all(x.xy), any(x.zw), all(x.yz));",
                  {0, 2, 0, 0},
                  {1, 0, 0, 0}},
        // Truncating int division and a remainder with the dividend's sign.
        PixelCase{"int_division",
                  "int a = x.x; int b = x.y;\nreturn float4(a / b, a % b, -a / b, (a * 3) / 4);",
                  {-7, 2, 0, 0},
                  {-3, -1, 3, -5}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// The functions the intrinsic table added or spells out itself, through the GLSL.
INSTANTIATE_TEST_SUITE_P(
    TableFunctions, IntrinsicPixelTest,
    ::testing::Values(
        // 1 / x per component; an int converts to float first (rcp(3) is a third).
        PixelCase{"rcp", "return rcp(x);", {1, 2, -4, 0.25f}, {1, 0.5f, -0.25f, 4}},
        PixelCase{"rcp_of_an_int_and_a_matrix",
                  "int i = x.x; float2x2 m = float2x2(x); return float4(rcp(i), rcp(m)[1], 0);",
                  {3, 2, 4, 8},
                  {1.0f / 3, 0.25f, 0.125f, 0}},
        // (1, a.y * b.y, a.z, b.w) with a = x = (1, 2, 3, 4), b = x.wzyx = (4, 3, 2, 1).
        PixelCase{"dst", "return dst(x, x.wzyx);", {1, 2, 3, 4}, {1, 6, 3, 1}},
        // n.l = 0.5, n.h = 0.5, m = 2: (1, 0.5, 0.25, 1); behind the light the specular is 0.
        PixelCase{"lit",
                  "return float4(lit(x.x, x.y, x.z).yz, lit(-x.x, x.y, x.z).yz);",
                  {0.5f, 0.5f, 2, 0},
                  {0.5f, 0.25f, 0, 0}},
        // 8 = 0.5 * 2^4 and -3 = -0.75 * 2^2.
        PixelCase{"frexp",
                  "float2 e; float2 m = frexp(x.xy, e); return float4(m, e);",
                  {8, -3, 0, 0},
                  {0.5f, -0.75f, 4, 2}},
        // Both parts keep the sign: -1.25 is -1 and -0.25.
        PixelCase{"modf",
                  "float2 ip; float2 f = modf(x.xy, ip); return float4(f, ip);",
                  {2.5f, -1.25f, 0, 0},
                  {0.5f, -0.25f, 2, -1}},
        PixelCase{"sincos",
                  "float2 s, c; sincos(x.xy, s, c); return float4(s, c);",
                  {0, kPi / 2, 0, 0},
                  {0, 1, 1, 0}},
        // BGRA times 255.001953, truncated: 0.3 -> 76.5, 0.2 -> 51.0, 0.1 -> 25.5.
        PixelCase{"D3DCOLORtoUBYTE4",
                  "return D3DCOLORtoUBYTE4(x);",
                  {0.1f, 0.2f, 0.3f, 1},
                  {76, 51, 25, 255}},
        // ((1, 2), (3, 4)) has determinant -2; its transpose's second row is (2, 4).
        PixelCase{"determinant_transpose_degrees",
                  "float2x2 m = float2x2(x);\n"
                  "return float4(determinant(m), transpose(m)[1], degrees(x.x * 0 + 3.14159265));",
                  {1, 2, 3, 4},
                  {-2, 2, 4, 180},
                  1e-4f},
        // Integers stay integers: abs(-3), sign(-3), the dot of (1, 2, 3) and (4, 5, 6).
        PixelCase{"integer_abs_sign_dot_mad",
                  "int3 a = x.xyz; int3 b = a + 3;\n"
                  "return float4(abs(-a.x), sign(-a.x), dot(a, b), mad(a.y, a.z, a.x));",
                  {1, 2, 3, 0},
                  {1, -1, 32, 7}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// Loops as the translation writes them: continue still runs a for loop's
// step, a break leaves only its own loop, and every loop shares one budget.
INSTANTIATE_TEST_SUITE_P(
    ControlFlow, IntrinsicPixelTest,
    ::testing::Values(
        // The odd i below 10: 1 + 3 + 5 + 7 + 9.
        PixelCase{"continue_runs_the_step",
                  "float sum = 0;\n"
                  "for (int i = 0; i < x.x; i++) { if (i % 2 == 0) continue; sum += i; }\n"
                  "return float4(sum, 0, 0, 1);",
                  {10, 0, 0, 0},
                  {25, 0, 0, 1}},
        // The inner loop stops at j == 2 each time: 3 outer runs of j = 0, 1.
        PixelCase{"break_leaves_the_inner_loop",
                  "float count = 0;\n"
                  "for (int i = 0; i < x.x; i++)\n"
                  "  for (int j = 0; j < 10; j++) { if (j == 2) break; count += 1; }\n"
                  "return float4(count, 0, 0, 1);",
                  {3, 0, 0, 0},
                  {6, 0, 0, 1}},
        // The first loop spends 40001 of the 65536 of the budget (its last check counts
        // too); a loop that would never end then stops after the 25535 left. (llvmpipe
        // caps all loops together one iteration lower itself.)
        PixelCase{"loops_share_one_budget",
                  "float a = 0;\n"
                  "for (int i = 0; i < x.y; i++) a += 1;\n"
                  "float b = 0;\n"
                  "while (x.x > 0) { b += 1; }\n"
                  "return float4(a, b, 0, 1);",
                  {1, 40000, 0, 0},
                  {40000, 25535, 0, 1},
                  1.0f},
        // Local arrays start at zero and take a computed index.
        PixelCase{"local_array_with_a_computed_index",
                  "float a[4];\n"
                  "for (int i = 0; i < 3; i++) a[i] = i * x.x;\n"
                  "int k = x.y;\n"
                  "return float4(a[k], a[3], a[k - 1], 1);",
                  {10, 2, 0, 0},
                  {20, 0, 10, 1}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

}  // namespace
