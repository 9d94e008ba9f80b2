// ps_3_0 constructs compiled by the real compiler stand-in, drawn on the
// headless device and read back: each must give what it gives on Windows.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "d3d9_api.h"
#include "d3dx9_api.h"
#include "headless_device.h"
#include "pixel_target.h"
#include "shader_compile.h"
#include "stand_in_testing.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kTolerance = 1e-4f;

using fixture::Rgba;
using Registers = std::vector<Rgba>;  // c0, c1, ...

// A full-target pass at Direct3D 9's pixel centres; stage 0 holds a texture
// whose texel (x, y) is (x, y, x + y, 1).
class Dx9SemanticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(headless_.ok());
        device_ = Shell.device;
        ASSERT_NO_FATAL_FAILURE(target_.Bind(device_, kWidth, kHeight));
        ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, 0, D3DFMT_A32B32G32R32F,
                                         D3DPOOL_DEFAULT, &index_texture_, nullptr),
                  S_OK);
        std::vector<float> texels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                texels.insert(texels.end(), {float(x), float(y), float(x + y), 1.0f});
        ASSERT_TRUE(
            stand_in::testing::UploadTexture(index_texture_, texels.data(), kWidth, kHeight));
        ASSERT_EQ(device_->SetTexture(0, index_texture_), S_OK);
    }

    void TearDown() override {
        if (device_) {
            device_->SetPixelShader(nullptr);
            device_->SetTexture(0, nullptr);
        }
        for (IDirect3DPixelShader9* shader : shaders_) shader->Release();
        if (index_texture_) index_texture_->Release();
    }

    IDirect3DPixelShader9* Shader(const std::string& hlsl) {
        IDirect3DPixelShader9* shader = fixture::CreateShader(device_, hlsl);
        if (shader) shaders_.push_back(shader);
        return shader;
    }

    // Draws without clearing: depth and colour of earlier draws stay.
    void Draw(IDirect3DPixelShader9* shader, const Registers& registers = {}) {
        ASSERT_NE(shader, nullptr);
        for (size_t r = 0; r < registers.size(); ++r)
            ASSERT_EQ(
                device_->SetPixelShaderConstantF(static_cast<UINT>(r), registers[r].data(), 1),
                S_OK);
        target_.DrawQuad(shader);
    }

    Rgba PixelAt(int x, int y) { return target_.PixelAt(x, y); }

    fixture::HeadlessDevice headless_;
    IDirect3DDevice9* device_ = nullptr;
    fixture::PixelTarget target_;
    IDirect3DTexture9* index_texture_ = nullptr;
    std::vector<IDirect3DPixelShader9*> shaders_;
};

void ExpectNear(const Rgba& actual, const Rgba& expected) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], kTolerance) << "component " << c;
}

struct PixelCase {
    const char* name;
    const char* hlsl;
    Registers registers;
    int x, y;
    Rgba expected;
};

void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class PixelValueTest : public Dx9SemanticsTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PixelValueTest, MatchesWindows) {
    const PixelCase& c = GetParam();
    Draw(Shader(c.hlsl), c.registers);
    ExpectNear(PixelAt(c.x, c.y), c.expected);
}

// TEXCOORD0 at pixel centre x of 800 is (x + 0.5) / 800.
constexpr float U(int x) { return (x + 0.5f) / kWidth; }
constexpr float V(int y) { return (y + 0.5f) / kHeight; }

constexpr const char* kVposParameter =
    "float4 ps_main(float2 p : VPOS) : COLOR { return float4(p, 0, 1); }";
constexpr const char* kVposInStruct = R"(
struct Input { float2 uv : TEXCOORD0; float2 position : VPOS; };
float4 ps_main(in Input i) : COLOR { return float4(i.position, i.uv); }
)";
constexpr const char* kVposWithIn =
    "float4 ps_main(in float2 p : VPOS) : COLOR { return float4(p.yx, 0, 1); }";
constexpr const char* kVface =
    "float4 ps_main(float face : VFACE) : COLOR { return float4(face > 0, face, 0, 1); }";
constexpr const char* kSvPosition2 =
    "float4 ps_main(float2 p : SV_Position) : COLOR { return float4(p, 0, 1); }";
constexpr const char* kSvPosition4 =
    "float4 ps_main(float4 p : SV_Position) : COLOR { return float4(p.xy, 0, 1); }";
constexpr const char* kFmod = R"(
float4 x : register(c1);
float4 ps_main() : COLOR { return float4(fmod(x.x, x.y), fmod(x.z, x.w), x.x % x.y, 1); }
)";
constexpr const char* kIntRemainder = R"(
float4 x : register(c1);
float4 ps_main() : COLOR {
    int a = x.x; int b = x.y; int2 v = int2(x.z, x.w);
    return float4(a % b, -a % b, v % int2(4, -4));
}
)";
constexpr const char* kLit = R"(
float4 x : register(c1);
float4 ps_main() : COLOR { return lit(x.x, x.y, x.z); }
)";
constexpr const char* kOneOfTwoOnARegisterUsed = R"(
float4 used : register(c2);
float4 unused : register(c2);
float4 ps_main() : COLOR { return used; }
)";
constexpr const char* kInitializedGlobal = R"(
float scale = 3.0;
float4 ps_main() : COLOR { return float4(scale, 0, 0, 1); }
)";
// An effect's shader objects: the uniform reads its register, its initial
// value (holding a compiled shader) is not written.
constexpr const char* kCompiledShaderGlobals = R"(
float4 other() : COLOR { return 1; }
float2 p = {5, CompileShader(ps_2_0, other())};
PixelShader compiled = compile ps_2_0 other();
float4 ps_main() : COLOR { return p.xyxy; }
technique T { pass P { PixelShader = compile ps_3_0 ps_main(); } }
)";
constexpr const char* kSamplerState = R"(
texture scene;
sampler s = sampler_state { Texture = <scene>; MinFilter = Linear; AddressU = Wrap; };
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }
)";
constexpr const char* kSamplerStateOnRegister = R"(
texture scene;
sampler2D s : register(s0) = sampler_state { Texture = <scene>; };
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv) * 2; }
)";
constexpr const char* kFrexpLdexp = R"(
float4 x : register(c1);
float4 ps_main() : COLOR {
    float e; float m = frexp(x.x, e);
    float2 e2; float2 m2 = frexp(x.yz, e2);
    return float4(m * 10 + e, m2.x, e2.y, ldexp(x.w, e));
}
)";
constexpr const char* kLoopVariableAfterLoop = R"(
float4 ps_main() : COLOR {
    float sum = 0;
    for (int i = 0; i < 3; i++) { sum += 2; }
    for (int i = 0; i < 5; i++) sum += 1;
    return float4(sum, i, 0, 1);
}
)";
constexpr const char* kDepthOutput = R"(
struct Output { float4 colour : COLOR0; float depth : DEPTH; };
Output ps_main() { Output o; o.colour = float4(0.25, 0.5, 0.75, 1); o.depth = 0.125; return o; }
)";
constexpr const char* kColor1First = R"(
struct Output { float4 second : COLOR1; float4 first : COLOR0; };
Output ps_main() { Output o; o.first = float4(1, 2, 3, 4); o.second = float4(5, 6, 7, 8); return o; }
)";
constexpr const char* kIntAndBoolGlobals = R"(
int count; bool enabled; float level;
float4 ps_main() : COLOR { return float4(count, enabled ? 1 : 0, level, 1); }
)";
constexpr const char* kIntVectorGlobal = R"(
int4 steps;
float4 ps_main() : COLOR { return steps; }
)";
constexpr const char* kIntAndBoolInTheirOwnRegisters = R"(
int count : register(i0); bool enabled : register(b0); float level;
float4 ps_main() : COLOR {
    float n = 0;
    for (int i = 0; i < count; ++i) n += 1;
    return float4(n, enabled ? 1 : 0, level, 1);
}
)";
constexpr const char* kTexcoordByAnyName =
    "float4 ps_main(float2 whatever : TEXCOORD0) : COLOR { return float4(whatever, 0, 1); }";
constexpr const char* kTexcoordInStructByAnyName = R"(
struct Varyings { float4 tint : COLOR0; float2 where : TEXCOORD0; };
float4 ps_main(Varyings v) : COLOR { return float4(v.where, v.tint.xy); }
)";
constexpr const char* kStaticsStartAtZero = R"(
static float total;
static float4 colour;
static int counter;
float4 ps_main() : COLOR { total += 1; return float4(total, colour.y, counter, 1); }
)";
constexpr const char* kAnyAllOfScalars = R"(
float4 x : register(c1);
float4 ps_main() : COLOR { return float4(any(x.x), all(x.y), any(x.zw), 1); }
)";
constexpr const char* kStepOfMatrices = R"(
float4 x : register(c1);
float4 ps_main() : COLOR {
    float2x2 m = step(float2x2(x.x, x.y, x.z, x.w), float2x2(1, 1, 1, 1));
    return float4(m[0], m[1]);
}
)";
constexpr const char* kDeterminantOf1x1 = R"(
float1x1 m : register(c1);
float4 ps_main() : COLOR { return determinant(m); }
)";
constexpr const char* kOneRowMatrix = R"(
float4 x : register(c1);
float4 ps_main() : COLOR {
    float1x4 row = float1x4(x.x, x.y, x.z, x.w);
    return row + float4(1, 2, 3, 4);
}
)";
constexpr const char* kOneColumnMatrixIndexed = R"(
float4 x : register(c1);
float4 ps_main() : COLOR {
    float4x1 column = {x.w, x.z, x.y, x.x};
    return float4(column[0], column[1], column[2], column[3]);
}
)";
constexpr const char* kOneRowMatrixReturnTruncates = R"(
float4 x : register(c1);
float1x3 first_three(float4 v) { return v; }
float4 ps_main() : COLOR { return float4(first_three(x), 1); }
)";
constexpr const char* kConstantBufferMembers = R"(
float4 outside;
cbuffer settings : register(b0)
{
    float4 tint;
    float4 offset;
};
float4 ps_main() : COLOR { return tint + offset + outside; }
)";

constexpr const char* kMatrixSwizzleOfAGlobal = R"(
float3x2 m : register(c1);
float4 ps_main() : COLOR { return m._21_31_11_12; }
)";
constexpr const char* kZeroBasedMatrixSwizzles = R"(
float4 ps_main() : COLOR {
    float3x2 m = {1, 2, 3, 4, 5, 6};
    float2 p = m._m00_m21;
    return float4(p, m._m10_m01);
}
)";
constexpr const char* kMatrixSwizzleAfterWritemask = R"(
float4 ps_main() : COLOR {
    float2x2 m = {1, 2, 3, 4};
    m._m01_m10 = float2(7, 8);
    return m._11_12_21_22;
}
)";
constexpr const char* kIntMatrixGlobalComponents = R"(
int2x3 m : register(c1);
float4 ps_main() : COLOR { return float4(m[0][0], m[1][0], m[1].y, m._13); }
)";
constexpr const char* kIntMatrixGlobalWhole = R"(
int2x3 m : register(c1);
float4 ps_main() : COLOR { float2x3 f = m; return float4(f[0].x, f[1].x, f[1].y, f[0].z); }
)";
constexpr const char* kIntMatrixLocal = R"(
float4 ps_main() : COLOR {
    float4 vec = {10, 20, 30, 40};
    int2x3 idx = {0, 1, 2, 3, 4, 5};
    return float4(vec[idx._21], idx._13_22, idx[1].z);
}
)";
constexpr const char* kIntMatrixFromFloatMatrix = R"(
float4 x : register(c1);
float4 ps_main() : COLOR {
    int2x2 i = (int2x2)float2x2(x.x, x.y, x.z, x.w);
    return float4(i[0], i[1]);
}
)";
constexpr const char* kBracketedRegisterOffsets = R"(
float4 a : register(c[1 + 1]);
float4 b : register(c0[0.6 + 0.6]);
float4 c : register(c4[-1]);
float4 d : register(c0[(1 + 1) * 2.0]);
float4 e : register(C5[true - false]);
float4 ps_main() : COLOR { return float4(a.x, b.x + e.x, c.x, d.x); }
)";
constexpr const char* kAtan2 = R"(
float4 x : register(c1);
float4 ps_main() : COLOR { return float4(atan2(x.x, x.y), atan2(x.zw, x.yy), 1); }
)";
constexpr const char* kNestedInitializerBraces = R"(
float4 ps_main() : COLOR {
    float4 v = {1, {{{2, {3}}, 4}}};
    float2x2 m = {{5}, {6, {7}}, 8,};
    return v * 10 + float4(m[0], m[1]);
}
)";

INSTANTIATE_TEST_SUITE_P(
    Constructs, PixelValueTest,
    ::testing::Values(
        PixelCase{"VposTopLeft", kVposParameter, {}, 0, 0, {0, 0, 0, 1}},
        PixelCase{"VposBottomRight", kVposParameter, {}, 799, 599, {799, 599, 0, 1}},
        PixelCase{"VposInStruct", kVposInStruct, {}, 123, 45, {123, 45, U(123), V(45)}},
        PixelCase{"VposWithIn", kVposWithIn, {}, 799, 599, {599, 799, 0, 1}},
        PixelCase{"VfaceFrontFacing", kVface, {}, 10, 10, {1, 1, 0, 1}},
        PixelCase{"SvPositionFloat2", kSvPosition2, {}, 799, 0, {799, 0, 0, 1}},
        PixelCase{"SvPositionFloat4", kSvPosition4, {}, 3, 598, {3, 598, 0, 1}},
        PixelCase{
            "FmodTruncates", kFmod, {{}, {-1.25f, 1, 7.5f, -2}}, 0, 0, {-0.25f, 1.5f, -0.25f, 1}},
        PixelCase{
            "IntRemainderTruncates", kIntRemainder, {{}, {-7, 3, -9, 9}}, 0, 0, {-1, 1, -1, 1}},
        PixelCase{"LitRaisesToThePower", kLit, {{}, {0.5f, 0.5f, 2, 0}}, 0, 0, {1, 0.5f, 0.25f, 1}},
        PixelCase{"LitBackFacingLight", kLit, {{}, {-0.5f, 0.5f, 2, 0}}, 0, 0, {1, 0, 0, 1}},
        PixelCase{"LitHalfVectorAway", kLit, {{}, {0.5f, -0.5f, 3, 0}}, 0, 0, {1, 0.5f, 0, 1}},
        PixelCase{"OneOfTwoGlobalsOnARegisterUsed",
                  kOneOfTwoOnARegisterUsed,
                  {{}, {}, {1, 2, 3, 4}},
                  0,
                  0,
                  {1, 2, 3, 4}},
        PixelCase{"CompiledShaderInAnInitialValue",
                  kCompiledShaderGlobals,
                  {{0.25f, 0.5f, 0, 0}},
                  0,
                  0,
                  {0.25f, 0.5f, 0.25f, 0.5f}},
        // The host uploads 0.0 to every register it does not use.
        PixelCase{"InitializedGlobalReadsTheRegister",
                  kInitializedGlobal,
                  {{0, 0, 0, 0}},
                  0,
                  0,
                  {0, 0, 0, 1}},
        PixelCase{"SamplerStateSamplesStageZero", kSamplerState, {}, 10, 20, {10, 20, 30, 1}},
        PixelCase{"SamplerStateOnRegister", kSamplerStateOnRegister, {}, 7, 3, {14, 6, 20, 2}},
        PixelCase{"FrexpLdexp", kFrexpLdexp, {{}, {8, -0.75f, 0, 3}}, 0, 0, {9, -0.75f, 0, 48}},
        PixelCase{"LoopVariableAfterLoop", kLoopVariableAfterLoop, {}, 0, 0, {11, 5, 0, 1}},
        PixelCase{"DepthLeavesColourZero", kDepthOutput, {}, 5, 5, {0.25f, 0.5f, 0.75f, 1}},
        PixelCase{"Color0ReachesTargetZero", kColor1First, {}, 5, 5, {1, 2, 3, 4}},
        PixelCase{"IntAndBoolGlobalsInFloatRegisters",
                  kIntAndBoolGlobals,
                  {{-2.75f, 0, 0, 0}, {0.5f, 0, 0, 0}, {0.25f, 0, 0, 0}},
                  0,
                  0,
                  {-2, 1, 0.25f, 1}},
        PixelCase{"BoolGlobalZeroIsFalse",
                  kIntAndBoolGlobals,
                  {{2.5f, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 0, 0}},
                  0,
                  0,
                  {2, 0, 0, 1}},
        PixelCase{"IntVectorGlobalTruncates",
                  kIntVectorGlobal,
                  {{1.9f, -1.9f, 3, 0.5f}},
                  0,
                  0,
                  {1, -1, 3, 0}},
        PixelCase{"IntAndBoolRegistersReadZero",
                  kIntAndBoolInTheirOwnRegisters,
                  {{0.75f, 5, 5, 5}, {5, 5, 5, 5}},
                  0,
                  0,
                  {0, 0, 0.75f, 1}},
        PixelCase{"TexcoordByAnyName", kTexcoordByAnyName, {}, 399, 299, {U(399), V(299), 0, 1}},
        PixelCase{"TexcoordInStructByAnyName",
                  kTexcoordInStructByAnyName,
                  {},
                  0,
                  599,
                  {U(0), V(599), 1, 1}},
        PixelCase{"StaticsStartAtZero", kStaticsStartAtZero, {}, 0, 0, {1, 0, 0, 1}},
        PixelCase{"AnyAllOfScalars", kAnyAllOfScalars, {{}, {2, 0, 0, 0}}, 0, 0, {1, 0, 0, 1}},
        PixelCase{"StepOfMatrices", kStepOfMatrices, {{}, {0.5f, 2, 1, 3}}, 0, 0, {1, 0, 1, 0}},
        // Placed as globals in declaration order: outside c0, tint c1, offset c2.
        PixelCase{"ConstantBufferMembersAreGlobals",
                  kConstantBufferMembers,
                  {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 4, 8}},
                  0,
                  0,
                  {1, 2, 4, 8}},
        PixelCase{"DeterminantOf1x1", kDeterminantOf1x1, {{}, {3, 0, 0, 0}}, 0, 0, {3, 3, 3, 3}},
        PixelCase{"OneRowMatrixPlusVector",
                  kOneRowMatrix,
                  {{}, {0.5f, 1, 1.5f, 2}},
                  0,
                  0,
                  {1.5f, 3, 4.5f, 6}},
        // Each row of a one-column matrix is one component.
        PixelCase{
            "OneColumnMatrixRows", kOneColumnMatrixIndexed, {{}, {1, 2, 3, 4}}, 0, 0, {4, 3, 2, 1}},
        PixelCase{"OneRowMatrixReturnTruncates",
                  kOneRowMatrixReturnTruncates,
                  {{}, {5, 6, 7, 8}},
                  0,
                  0,
                  {5, 6, 7, 1}},
        // Column-major registers: c1 holds column 1 (_11 _21 _31), c2 column 2.
        PixelCase{"MatrixSwizzleOfAGlobal",
                  kMatrixSwizzleOfAGlobal,
                  {{}, {1, 2, 3, 0}, {4, 5, 6, 0}},
                  0,
                  0,
                  {2, 3, 1, 4}},
        // Initializers fill rows first: _m21 is the last of the six.
        PixelCase{"ZeroBasedMatrixSwizzles", kZeroBasedMatrixSwizzles, {}, 0, 0, {1, 6, 3, 2}},
        PixelCase{
            "MatrixSwizzleAfterWritemask", kMatrixSwizzleAfterWritemask, {}, 0, 0, {1, 7, 8, 4}},
        // Columns in c1..c3, each truncated: rows (1, 3, 5) and (-2, 4, 6).
        PixelCase{"IntMatrixGlobalComponents",
                  kIntMatrixGlobalComponents,
                  {{}, {1.9f, -2.5f, 0, 0}, {3, 4.75f, 0, 0}, {5, 6, 0, 0}},
                  0,
                  0,
                  {1, -2, 4, 5}},
        PixelCase{"IntMatrixGlobalWhole",
                  kIntMatrixGlobalWhole,
                  {{}, {1.9f, -2.5f, 0, 0}, {3, 4.75f, 0, 0}, {5, 6, 0, 0}},
                  0,
                  0,
                  {1, -2, 4, 5}},
        PixelCase{"IntMatrixLocal", kIntMatrixLocal, {}, 0, 0, {40, 2, 4, 5}},
        PixelCase{"IntMatrixFromFloatMatrixTruncates",
                  kIntMatrixFromFloatMatrix,
                  {{}, {1.5f, -1.5f, 2.9f, -0.25f}},
                  0,
                  0,
                  {1, -1, 2, 0}},
        // c2, c1 (1.2 truncated), c3, c4 and c6; register n holds 10 * n.
        PixelCase{"BracketedRegisterOffsetsAdd",
                  kBracketedRegisterOffsets,
                  {{}, {10}, {20}, {30}, {40}, {50}, {60}},
                  0,
                  0,
                  {20, 70, 30, 40}},
        // atan2(-0, -1) and atan2(0, -1) are both pi; atan2(-1, -1) is -3pi/4.
        PixelCase{"Atan2OfNegativeZeroIsPi",
                  kAtan2,
                  {{}, {-0.0f, -1, 0, -1}},
                  0,
                  0,
                  {3.14159265f, 3.14159265f, -2.35619449f, 1}},
        // Braces flatten: v is (1, 2, 3, 4), m's rows (5, 6) and (7, 8).
        PixelCase{"NestedInitializerBracesFlatten",
                  kNestedInitializerBraces,
                  {},
                  0,
                  0,
                  {15, 26, 37, 48}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

TEST_F(Dx9SemanticsTest, DepthOutputIsTheDepthTheTestCompares) {
    // ZFUNC LESSEQUAL after a clear to 1.0: the second draw's depth loses.
    Draw(Shader(kDepthOutput));
    Draw(Shader(R"(
struct Output { float4 colour : COLOR0; float depth : DEPTH; };
Output ps_main() { Output o; o.colour = float4(9, 9, 9, 9); o.depth = 0.5; return o; }
)"));
    ExpectNear(PixelAt(400, 300), {0.25f, 0.5f, 0.75f, 1});
    Draw(Shader(R"(
struct Output { float4 colour : COLOR0; float depth : DEPTH; };
Output ps_main() { Output o; o.colour = float4(3, 3, 3, 3); o.depth = 0.0625; return o; }
)"));
    ExpectNear(PixelAt(400, 300), {3, 3, 3, 3});
}

struct MessageCase {
    const char* name;
    const char* hlsl;
    bool compiles;
    const char* message;  // a line the compiler's messages hold
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class CompileMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CompileMessageTest, MatchesWindows) {
    const MessageCase& c = GetParam();
    const fixture::CompiledShader compiled = fixture::CompileMainFx(c.hlsl);
    EXPECT_EQ(compiled.hr == S_OK, c.compiles) << compiled.messages;
    EXPECT_NE(compiled.messages.find(c.message), std::string::npos) << compiled.messages;
}

INSTANTIATE_TEST_SUITE_P(
    Constructs, CompileMessageTest,
    ::testing::Values(
        MessageCase{"TwoUsedGlobalsOnOneRegister", R"(
float4 a : register(c1);
float4 b : register(c1);
float4 ps_main() : COLOR { return a + b; }
)",
                    false, "main.fx(3,8): error: register c1 used by both 'a' and 'b'"},
        MessageCase{"ErrorAfterNestedInitializerKeepsItsColumn", R"(
float4 ps_main() : COLOR { float4 v = {{1, 2}, {3, 4}}; return v + missing; }
)",
                    false, "main.fx(2,68): error: 'missing' : unknown variable"},
        MessageCase{"BracketedOffsetOntoAnotherRegister", R"(
float4 a : register(c0[1 + 1]); float4 b : register(c2);
float4 ps_main() : COLOR { return a + b; }
)",
                    false, "main.fx(2,40): error: register c2 used by both 'a' and 'b'"},
        MessageCase{"InitializerOfAGlobal", kInitializedGlobal, true,
                    "main.fx(2,7): warning: initializers of globals are not applied"},
        MessageCase{"CompiledShaderInAnInitialValue", kCompiledShaderGlobals, true,
                    "main.fx(3,8): warning: initializers of globals are not applied"},
        MessageCase{"SamplerStateIgnored", kSamplerState, true,
                    "main.fx(3,13): warning: sampler_state settings are not applied"},
        MessageCase{"PlainSamplerAsCube", R"(
sampler s;
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return texCUBE(s, float3(uv, 1)); }
)",
                    true, ""},
        MessageCase{"PlainSamplerInTwoDimensions", R"(
sampler s : register(s1);
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv) + tex3D(s, float3(uv, 1)); }
)",
                    false,
                    "main.fx(3,71): error: 's' is sampled as 3D here, but as 2D before: a sampler "
                    "has one dimension"},
        MessageCase{"TypedSamplerInAnotherDimension", R"(
sampler2D s;
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex3D(s, float3(uv, 1)); }
)",
                    false, "main.fx(3,56): error: tex3D needs a sampler3D, but 's' is a sampler2D"},
        MessageCase{"Noise", "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return noise(uv); }",
                    false, "main.fx(1,56): error: noise is not available in pixel shaders"},
        MessageCase{"LoopVariableAfterLoopWarns", kLoopVariableAfterLoop, true,
                    "main.fx(5,14): warning: 'i' stays declared after its for loop"},
        MessageCase{"LinesStayAfterAHoistedLoop", R"(
float4 ps_main() : COLOR {
    float sum = 0; for (int i = 0; i < 3; i++) sum += i;
    return float4(sum, i, missing, 1);
}
)",
                    false, "main.fx(4,27): error: 'missing' : unknown variable"},
        MessageCase{"LinesStayAfterThePrelude", R"(
float4 x : register(c1);
float4 ps_main() : COLOR {
    return lit(x.x, x.y, x.z) + ldexp(x, x) + missing;
}
)",
                    false, "main.fx(4,47): error: 'missing' : unknown variable"},
        MessageCase{
            "MajorityOnAVector", "row_major float4 f;\nfloat4 ps_main() : COLOR { return f; }",
            false,
            "main.fx(1,1): error: 'row_major' applies only to matrix types, not to 'float4'"},
        MessageCase{"MajorityAgainstItsTypedef", R"(
typedef row_major float4x4 mat_t;
column_major mat_t m;
float4 ps_main() : COLOR { return m[0]; }
)",
                    false, "main.fx(3,1): error: 'column_major' on 'mat_t', which is row_major"},
        MessageCase{"MajorityTwice",
                    "row_major row_major float4x4 m;\nfloat4 ps_main() : COLOR { return m[0]; }",
                    false, "main.fx(1,11): error: 'row_major' is given twice"},
        MessageCase{"MajorityAgreeingWithItsTypedef", R"(
typedef row_major float2x2 mat_t;
row_major mat_t m;
float4 ps_main() : COLOR { return float4(m[0], m[1]); }
)",
                    true, ""},
        MessageCase{"LoopAndUnroll", R"(
float4 ps_main() : COLOR {
    float sum = 0;
    [loop] [unroll(2)] for (int i = 0; i < 4; ++i) sum += 1;
    return sum;
}
)",
                    false, "main.fx(4,13): error: attribute 'unroll' conflicts with 'loop'"},
        MessageCase{"AttributeTwice", "[flatten][flatten]\nfloat4 ps_main() : COLOR { return 0; }",
                    false, "main.fx(1,11): error: attribute 'flatten' is given twice"},
        MessageCase{"AttributeOnAVariable",
                    "[unroll]\nfloat4 f;\nfloat4 ps_main() : COLOR { return f; }", false,
                    "main.fx(1,2): error: attribute 'unroll' cannot apply to a variable"},
        MessageCase{"UnrollAlone", R"(
float4 ps_main() : COLOR {
    float sum = 0;
    [unroll] for (int i = 0; i < 4; ++i) { sum += 1; }
    return sum;
}
)",
                    true, ""},
        MessageCase{
            "GlobalInitializedFromAGlobal",
            "float a = 7;\nfloat4 b = {1, 2, a, 4};\nfloat4 ps_main() : COLOR { return b; }", false,
            "main.fx(2,19): error: 'a' in the initial value of a global: it must be a literal "
            "expression"},
        MessageCase{"GlobalInitializedFromAConstant",
                    "static const float a = 7;\nfloat4 b = {1, 2, a, 4};\nfloat4 ps_main() : COLOR "
                    "{ return b; }",
                    true, "main.fx(2,8): warning: initializers of globals are not applied"},
        MessageCase{"LinesStayAfterAOneColumnMatrix", R"(
float4 ps_main() : COLOR {
    float4x1 column = 1; return column + missing;
}
)",
                    false, "main.fx(3,42): error: 'missing' : unknown variable"},
        MessageCase{"RowReturnedAsAColumn", R"(
float3x1 column() { return float1x3(1, 2, 3); }
float4 ps_main() : COLOR { return float4(column(), 1); }
)",
                    false, "main.fx(2,"},
        MessageCase{"MatrixSwizzleOfACall", R"(
float2x2 make(float x) { return float2x2(x, 2 * x, 3 * x, 4 * x); }
float4 ps_main() : COLOR { return float4(make(1)._11_22, 0, 1); }
)",
                    false,
                    "main.fx(3,50): error: a matrix swizzle of several components needs a "
                    "variable: assign the matrix to one first"},
        MessageCase{"MatrixSwizzleAsOutArgument", R"(
void fill(out float2 v) { v = float2(1, 2); }
float4 ps_main() : COLOR { float2x2 m = 0; fill(m._11_22); return m[0].xyxy; }
)",
                    false,
                    "main.fx(3,51): error: a matrix swizzle of several components cannot "
                    "be an out argument; pass a vector and assign it to the swizzle after "
                    "the call"},
        MessageCase{"IntInItsOwnRegister", kIntAndBoolInTheirOwnRegisters, true,
                    "main.fx(2,5): warning: 'count' is in an integer or boolean register, which "
                    "the host never sets; it reads 0"},
        MessageCase{"UnrollOfAThousandAndTwentyFourRuns",
                    "float4 ps_main() : COLOR {\n    float x = 0;\n"
                    "    [unroll] for (int i = 0; i < 1024; i++) x += i;\n    return x;\n}",
                    false,
                    "main.fx(3,14): error: unable to unroll the loop: it runs 1024 times or more; "
                    "give [unroll] a count or use [loop]"},
        MessageCase{"UnrollOfAFloatCounterPastTheLimit",
                    "float4 ps_main() : COLOR { float x = 0; [unroll] for (float f = 4000; f > 0; "
                    "f -= 2) x += 1; return x; }",
                    false, "main.fx(1,50): error: unable to unroll the loop"},
        MessageCase{
            "UnrollJustBelowTheLimitWithAnEarlyExit",
            "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { float x = 0; [unroll] for (int "
            "i = 1023; i > 0; --i) { x += i; if (uv.x > 0.5) break; } return x; }",
            true, ""},
        MessageCase{"UnrollWithACountPastTheLimit",
                    "float4 ps_main() : COLOR { float x = 0; [unroll(2000)] for (int i = 0; i < "
                    "2000; i++) x += 1; return x; }",
                    true, ""},
        MessageCase{"StaticTextureSampled",
                    "static Texture2D tex;\nsampler sam;\n"
                    "float4 ps_main() : COLOR { return tex.Sample(sam, float2(0, 0)); }",
                    false,
                    "main.fx(1,18): error: 'tex' is static: nothing binds a texture to it, so it "
                    "cannot be sampled"},
        MessageCase{"StaticTextureSampledOnlyWhereNothingRuns",
                    "static Texture2D tex;\nsampler sam;\nfloat4 ps_main() : COLOR {\n"
                    "    if (0) return tex.Sample(sam, float2(0, 0));\n    return 1;\n}",
                    true, ""},
        MessageCase{
            "StaticTextureGivenATexture",
            "Texture2D real;\nstatic Texture2D tex;\nsampler sam;\n"
            "float4 ps_main() : COLOR { tex = real; return tex.Sample(sam, float2(0, 0)); }",
            true, ""},
        MessageCase{"IntInItsOwnRegisterReadAsANumber",
                    "int count : register(i0);\nfloat4 ps_main() : COLOR { return count; }", false,
                    "main.fx(2,35): error: 'count' has an integer register only; read as a number "
                    "it needs a float register too: add register(cN)"}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// Entry signatures: TEXCOORD0 reads (u, v, 0, 1), COLOR0 white, the other
// inputs 0; vPos is the pixel's integer position, 0 past x and y.
constexpr const char* kTexcoordArray = R"(
float4 ps_main(float4 t[2] : TEXCOORD0) : COLOR { return float4(t[0].xy, t[1].x, t[1].w + 1); }
)";
constexpr const char* kTexcoordArrayInStruct = R"(
struct In { float4 tint : COLOR0; float2 t[2] : TEXCOORD0; };
float4 ps_main(In i) : COLOR { return float4(i.t[0], i.t[1]) + i.tint * 0.5; }
)";
constexpr const char* kStructArrayInput = R"(
struct In { float4 tint : COLOR0; float2 uv : TEXCOORD0_centroid; };
float4 ps_main(In i[2]) : COLOR { return float4(i[1].uv, i[0].uv.x, i[1].tint.w * 0.5); }
)";
constexpr const char* kMatrixInput = R"(
float4 ps_main(float4x2 m : TEXCOORD0) : COLOR { return float4(m[0], m[1].x, m[3].x); }
)";
constexpr const char* kOutputArray = R"(
void ps_main(out float4 c[2] : COLOR0) { c[0] = float4(0.25, 0.5, 0.75, 1); c[1] = 9; }
)";
constexpr const char* kInoutColour =
    "void ps_main(inout float4 c : COLOR0) { c *= float4(0.5, 0.25, 1, 2); }";
constexpr const char* kVposFloat4 = "float4 ps_main(float4 p : VPOS) : COLOR { return p; }";
constexpr const char* kSvPositionWhole =
    "float4 ps_main(float4 p : SV_Position) : COLOR { return p; }";
constexpr const char* kUniformParameterCopy = R"(
float4 ps_main(uniform float4 u) : COLOR { u.x--; u *= 2; return u; }
)";
constexpr const char* kUniformParameterAfterGlobal = R"(
float4 g;
float4 ps_main(uniform float4 u) : COLOR { return g * 10 + u; }
)";
constexpr const char* kSamplerParameter = R"(
float4 ps_main(sampler2D s, float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }
)";

INSTANTIATE_TEST_SUITE_P(
    EntrySignatures, PixelValueTest,
    ::testing::Values(
        PixelCase{
            "TexcoordArrayTakesTexcoord1", kTexcoordArray, {}, 100, 50, {U(100), V(50), 0, 1}},
        PixelCase{"TexcoordArrayInStruct",
                  kTexcoordArrayInStruct,
                  {},
                  100,
                  50,
                  {U(100) + 0.5f, V(50) + 0.5f, 0.5f, 0.5f}},
        PixelCase{"StructArrayElementsReadTheSameRegisters",
                  kStructArrayInput,
                  {},
                  300,
                  200,
                  {U(300), V(200), U(300), 0.5f}},
        // Column-major: TEXCOORD0 holds column 0, TEXCOORD1 (zero) column 1.
        PixelCase{"MatrixInputByColumns", kMatrixInput, {}, 20, 30, {U(20), 0, V(30), 1}},
        PixelCase{
            "OutputArrayElementZeroIsColor0", kOutputArray, {}, 5, 5, {0.25f, 0.5f, 0.75f, 1}},
        PixelCase{"InoutColourReadsColor0", kInoutColour, {}, 5, 5, {0.5f, 0.25f, 1, 2}},
        PixelCase{"VposFloat4", kVposFloat4, {}, 799, 1, {799, 1, 0, 0}},
        PixelCase{"SvPositionIsVpos", kSvPositionWhole, {}, 3, 598, {3, 598, 0, 0}},
        PixelCase{"UniformParameterWrittenAsACopy",
                  kUniformParameterCopy,
                  {{1, 2, 3, 4}},
                  0,
                  0,
                  {0, 4, 6, 8}},
        PixelCase{"UniformParameterAfterGlobals",
                  kUniformParameterAfterGlobal,
                  {{1, 1, 1, 1}, {2, 3, 4, 5}},
                  0,
                  0,
                  {12, 13, 14, 15}},
        PixelCase{
            "SamplerParameterTakesStageZero", kSamplerParameter, {}, 10, 20, {10, 20, 30, 1}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

}  // namespace
