// Samplers, textures and their objects as the Windows compiler takes them for
// ps_3_0, through the whole compile: which spellings and lookups are taken,
// which register each lookup reads, and what is refused with which message.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/case_name.h"
#include "tests/compile_cases.h"

namespace hlsl {
namespace {

using testing::CompileMain;

// The samplers the shader declares, by register: "sN" each, "sN[count]" for an
// array, ":3D" or ":CUBE" after one of those dimensions.
std::string Declared(const EmittedShader& shader) {
    static const char* const kDims[] = {":1D", "", ":3D", ":CUBE"};
    std::vector<EmittedSampler> samplers = shader.samplers;
    std::sort(samplers.begin(), samplers.end(),
              [](const EmittedSampler& a, const EmittedSampler& b) { return a.first < b.first; });
    std::string text;
    for (const EmittedSampler& sampler : samplers) {
        text += (text.empty() ? "s" : " s") + std::to_string(sampler.first);
        if (sampler.count > 1) text += "[" + std::to_string(sampler.count) + "]";
        text += kDims[static_cast<int>(sampler.dim)];
    }
    return text;
}

// The register each lookup reads, in the order the translation makes them.
std::string Reads(const std::string& glsl) {
    static const std::regex lookup(R"(texture\w*\(fx_sampler_(\d+)(?:\[(\d+)\])?)");
    std::string text;
    for (auto it = std::sregex_iterator(glsl.begin(), glsl.end(), lookup);
         it != std::sregex_iterator(); ++it) {
        const int base = std::stoi((*it)[1]);
        const int element = (*it)[2].matched ? std::stoi((*it)[2]) : 0;
        text += (text.empty() ? "s" : " s") + std::to_string(base + element);
    }
    return text;
}

struct AcceptedCase {
    const char* name;
    const char* hlsl;
    const char* declared;  // Declared()
    const char* reads;     // Reads()
};

void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

class AcceptedObjects : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedObjects, ReadTheirRegisters) {
    const AcceptedCase& c = GetParam();
    const CompileResult result = CompileMain(c.hlsl);
    ASSERT_TRUE(result.ok) << result.messages;
    EXPECT_EQ(Declared(result.shader), c.declared);
    EXPECT_EQ(Reads(result.shader.glsl), c.reads) << result.shader.glsl;
}

INSTANTIATE_TEST_SUITE_P(
    SamplerObjects, AcceptedObjects,
    ::testing::Values(
        // ---- spellings ----
        AcceptedCase{"SamplerStateGoesToTex2D",
                     "SamplerState s;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }",
                     "s0", "s0"},
        AcceptedCase{"SamplerStateGoesToTexCube",
                     "SamplerState s;\n"
                     "float4 main(float3 d : TEXCOORD0) : COLOR { return texCUBE(s, d); }",
                     "s0:CUBE", "s0"},
        AcceptedCase{"LowerCaseTexture2DHasTheMethods",
                     "texture2D t; SamplerState s;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return t.Sample(s, uv); }",
                     "s0", "s0"},
        AcceptedCase{"AnyCasingOfTheTextureNames",
                     "TEXTURE2D a; textureCUBE b; texturecube c; Texture3D d; SamplerState s;\n"
                     "float4 main(float3 p : TEXCOORD0) : COLOR {\n"
                     "    return a.Sample(s, p.xy) + b.Sample(s, p) + c.Sample(s, p) +\n"
                     "           d.Sample(s, p);\n}",
                     "s0 s1:CUBE s2:CUBE s3:3D", "s0 s1 s2 s3"},
        AcceptedCase{"SamplerComparisonStateMayBeDeclared",
                     "SamplerComparisonState shadow; sampler2D s;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }",
                     "s0", "s0"},
        AcceptedCase{"TextureInASamplerState",
                     "Texture2D image;\n"
                     "sampler2D s = sampler_state { Texture = <image>; MinFilter = Linear; };\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }",
                     "s0", "s0"},
        // ---- texture and sampler pairs: a register each, before the declared samplers ----
        AcceptedCase{"PairBeforeTheSamplerItUses",
                     "Texture2D tex; sampler sam;\n"
                     "float4 main() : COLOR {\n"
                     "    return 10 * tex.Sample(sam, float2(0, 0)) + tex2D(sam, float2(0, 0));\n"
                     "}",
                     "s0 s1", "s0 s1"},
        AcceptedCase{
            "LargerArrayBeforeAPair",
            "Texture2D tex; sampler sam[2];\n"
            "float4 main() : COLOR {\n"
            "    return 10 * tex.Sample(sam[0], float2(0, 0)) + tex2D(sam[1], float2(0, 0));\n"
            "}",
            "s0[2] s2", "s2 s1"},
        AcceptedCase{"LargerArrayBeforeASampler",
                     "sampler2D one; sampler2D two[2];\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return tex2D(one, uv) + tex2D(two[1], uv);\n}",
                     "s0[2] s2", "s2 s1"},
        AcceptedCase{"TwoTexturesWithOneSampler",
                     "Texture2D a; Texture2D b; SamplerState s;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return a.Sample(s, uv) + b.Sample(s, uv) + a.Sample(s, uv * 2);\n}",
                     "s0 s1", "s0 s1 s0"},
        AcceptedCase{"PairsInTheOrderFirstSampled",
                     "Texture2D a; Texture2D b; SamplerState s;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return b.Sample(s, uv) + a.SampleLevel(s, uv, 0);\n}",
                     "s0 s1", "s0 s1"},
        AcceptedCase{"PairTakesItsSamplersRegister",
                     "Texture2D t : register(t0); SamplerState s : register(s3);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return t.Sample(s, uv); }",
                     "s3", "s3"},
        AcceptedCase{"SecondPairOfARegisteredSamplerIsPlaced",
                     "Texture2D a; Texture2D b; SamplerState s : register(s2);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return a.Sample(s, uv) + b.Sample(s, uv);\n}",
                     "s0 s2", "s2 s0"},
        AcceptedCase{"RegisteredSamplerSampledItselfKeepsItsRegister",
                     "Texture2D t; sampler s : register(s2);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return t.Sample(s, uv) + tex2D(s, uv);\n}",
                     "s0 s2", "s0 s2"},
        AcceptedCase{"ElementOfATextureArray",
                     "Texture2D t[3]; SamplerState s;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return t[2].Sample(s, uv) + t[0].Sample(s, uv);\n}",
                     "s0 s1", "s0 s1"},
        AcceptedCase{"TextureThroughAParameter",
                     "Texture2D a; Texture2D b; SamplerState s;\n"
                     "float4 look(Texture2D t, SamplerState with, float2 uv) {\n"
                     "    return t.Sample(with, uv);\n}\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return look(b, s, uv) + look(a, s, uv) + look(b, s, uv * 2);\n}",
                     "s0 s1", "s0 s1 s0"},
        // ---- sampler arrays ----
        AcceptedCase{"SamplerArrayByConstants",
                     "sampler2D s[3]; static const int last = 2;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return tex2D(s[last], uv) + tex2D(s[last - 2], uv);\n}",
                     "s0[3]", "s2 s0"},
        AcceptedCase{"SamplerArrayOfArrays",
                     "sampler2D s[2][2] : register(s4);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s[1][0], uv); }",
                     "s4[4]", "s6"},
        AcceptedCase{"PlainSamplerArrayElementsOfTwoDimensions",
                     "sampler sam[2];\n"
                     "float4 main(float3 p : TEXCOORD0) : COLOR {\n"
                     "    return tex2D(sam[0], p.xy) + tex3D(sam[1], p);\n}",
                     "s0 s1:3D", "s0 s1"},
        AcceptedCase{"OnlyLookupsLeftAfterFoldingGiveTheDimension",
                     "sampler sam[2];\n"
                     "static int kinds[2] = {2, 3};\n"
                     "float4 main(float3 p : TEXCOORD0) : COLOR {\n"
                     "    float4 sum = 0;\n"
                     "    for (int i = 0; i < 2; i++) {\n"
                     "        if (kinds[i] == 2) sum += tex2D(sam[i], p.xy);\n"
                     "        else sum += texCUBE(sam[i], p);\n"
                     "    }\n"
                     "    return sum;\n}",
                     "s0 s1:CUBE", "s0 s1"},
        AcceptedCase{"OneAndTwoDimensionsAreOneUse",
                     "sampler sam[2]; sampler one;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return tex2D(sam[0], uv) + tex1D(sam[1], uv.x) + tex1D(one, uv.x) +\n"
                     "           tex2D(one, uv);\n}",
                     "s0[2] s2", "s0 s1 s2 s2"},
        AcceptedCase{"SamplerArrayElementAsAParameter",
                     "sampler2D s[3];\n"
                     "float4 look(sampler2D one, float2 uv) { return tex2D(one, uv); }\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return look(s[1], uv); }",
                     "s0[3]", "s1"},
        AcceptedCase{
            "SamplerArrayAsAParameter",
            "sampler2D s[3];\n"
            "float4 look(sampler2D all[3], int i, float2 uv) { return tex2D(all[i], uv); }\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR { return look(s, 2, uv); }",
            "s0[3]", "s2"},
        // ---- loops that index them by their counter, unrolled ----
        AcceptedCase{"LoopCounterIndexesASamplerArray",
                     "sampler2D s[3];\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    float4 sum = 0;\n"
                     "    for (int i = 0; i < 3; i++) sum += tex2D(s[i], uv) * (i + 1);\n"
                     "    return sum;\n}",
                     "s0[3]", "s0 s1 s2"},
        AcceptedCase{"LoopCounterDownByTwoThroughAFunction",
                     "sampler2D s[4];\n"
                     "float4 look(int k, float2 uv) { return tex2D(s[k], uv); }\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    float4 sum = 0;\n"
                     "    for (int i = 3; i >= 0; i -= 2) sum += look(i, uv);\n"
                     "    return sum;\n}",
                     "s0[4]", "s3 s1"},
        AcceptedCase{
            "NestedLoopsOverTwoArrays",
            "sampler2D a[2]; sampler2D b[2];\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
            "    float4 sum = 0;\n"
            "    for (int i = 0; i < 2; i++)\n"
            "        for (int j = 1; j < 2; ++j) sum += tex2D(a[i], uv) * tex2D(b[j], uv);\n"
            "    return sum;\n}",
            "s0[2] s2[2]", "s0 s3 s1 s3"},
        AcceptedCase{"LoopOverTexturesWithOneSampler",
                     "Texture2D t[2]; SamplerState s;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    float4 sum = 0;\n"
                     "    for (int i = 1; i >= 0; i--) sum += t[i].Sample(s, uv);\n"
                     "    return sum;\n}",
                     "s0 s1", "s0 s1"},
        AcceptedCase{"UnrolledLoopThatReturns",
                     "sampler2D s[3];\n"
                     "float4 first(float2 uv) {\n"
                     "    for (int i = 0; i < 3; i++) if (uv.x < i * 0.5) return tex2D(s[i], uv);\n"
                     "    return 0;\n}\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR { return first(uv); }",
                     "s0[3]", "s0 s1 s2"},
        // ---- samplers in locals, chosen at compile time ----
        AcceptedCase{"LocalGivenAGlobal",
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    sampler2D s = b;\n    return tex2D(s, uv);\n}",
                     "s5", "s5"},
        AcceptedCase{"LocalAssignedAfterItsDeclaration",
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    sampler2D s;\n    s = a;\n    float4 first = tex2D(s, uv);\n"
                     "    s = b;\n    return first + tex2D(s, uv);\n}",
                     "s4 s5", "s4 s5"},
        AcceptedCase{"LocalChosenByAConstantCondition",
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "static const bool useB = true;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    sampler2D s = a;\n    if (useB) s = b;\n    return tex2D(s, uv);\n}",
                     "s5", "s5"},
        AcceptedCase{"LocalChosenByAConstantElse",
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    sampler2D s;\n    if (1 > 2) s = b; else s = a;\n"
                     "    return tex2D(s, uv);\n}",
                     "s4", "s4"},
        AcceptedCase{"ConditionalOperatorOnAConstant",
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "#define USE_A 0\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return tex2D(USE_A ? a : b, uv);\n}",
                     "s5", "s5"},
        AcceptedCase{"BothBranchesGiveTheSameOne",
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    sampler2D s = b;\n    if (uv.x > 0.5) s = a; else s = a;\n"
                     "    return tex2D(s, uv);\n}",
                     "s4", "s4"},
        AcceptedCase{
            "ChosenAtRunTimeButNeverRead",
            "sampler2D a : register(s4); sampler2D b : register(s5);\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
            "    sampler2D s = a;\n    if (uv.x > 0.5) s = b;\n    return tex2D(b, uv);\n}",
            "s5", "s5"},
        AcceptedCase{"AssignedInsideALoopToWhatItHolds",
                     "sampler2D a : register(s4);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    sampler2D s = a; float4 sum = 0;\n"
                     "    for (int i = 0; i < 3; i++) { s = a; sum += tex2D(s, uv * i); }\n"
                     "    return sum;\n}",
                     "s4", "s4"},
        AcceptedCase{
            "LocalDeclaredInsideALoop",
            "sampler2D a : register(s4);\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
            "    float4 sum = 0;\n"
            "    for (int i = 0; i < 3; i++) { sampler2D s; s = a; sum += tex2D(s, uv); }\n"
            "    return sum;\n}",
            "s4", "s4"},
        AcceptedCase{"StaticGlobalAssigned",
                     "static sampler2D chosen; sampler2D real : register(s3);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    chosen = real;\n    return tex2D(chosen, uv);\n}",
                     "s3", "s3"},
        AcceptedCase{"StaticTextureGivenOneInAFunction",
                     "Texture2D real; static Texture2D chosen; SamplerState s;\n"
                     "void choose() { chosen = real; }\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    choose();\n    return chosen.Sample(s, uv);\n}",
                     "s0", "s0"},
        AcceptedCase{"LocalTexture",
                     "Texture2D a; Texture2D b; SamplerState s;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    Texture2D t = b;\n    return t.Sample(s, uv) + a.Sample(s, uv);\n}",
                     "s0 s1", "s0 s1"},
        // ---- through functions ----
        AcceptedCase{"OneFunctionTwoSamplers",
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "float4 look(sampler2D s, float2 uv) { return tex2D(s, uv); }\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return look(a, uv) + look(b, uv) + look(a, uv * 2);\n}",
                     "s4 s5", "s4 s5 s4"},
        AcceptedCase{
            "PlainParameterTakesTheDimensionOfItsUse",
            "sampler a; sampler b;\n"
            "float4 flat(sampler s, float2 uv) { return tex2D(s, uv); }\n"
            "float4 deep(sampler s, float3 p) { return tex3D(s, p); }\n"
            "float4 main(float3 p : TEXCOORD0) : COLOR { return flat(a, p.xy) + deep(b, p); }",
            "s0 s1:3D", "s0 s1"},
        AcceptedCase{"FunctionReturnsASampler",
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "sampler2D pick(bool second) { if (second) return b; return a; }\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return tex2D(pick(true), uv) + tex2D(pick(false), uv);\n}",
                     "s4 s5", "s5 s4"},
        AcceptedCase{"OutParameterGivesASampler",
                     "sampler2D a : register(s4);\n"
                     "void pick(out sampler2D s) { s = a; }\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    sampler2D s;\n    pick(s);\n    return tex2D(s, uv);\n}",
                     "s4", "s4"},
        // ---- in structs ----
        AcceptedCase{"GlobalStructField",
                     "struct Layer { float4 tint; sampler2D image; };\n"
                     "sampler2D other; Layer layer;\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    return tex2D(layer.image, uv) * layer.tint + tex2D(other, uv);\n}",
                     "s0 s1", "s1 s0"},
        AcceptedCase{"LocalStructGivenAList",
                     "struct Pair { sampler2D first; float scale; sampler2D second; };\n"
                     "sampler2D a : register(s4); sampler2D b : register(s5);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    Pair p = { b, 2, a };\n"
                     "    return tex2D(p.first, uv) * p.scale + tex2D(p.second, uv);\n}",
                     "s4 s5", "s5 s4"},
        AcceptedCase{"StructAssignedWhole",
                     "struct Pair { sampler2D first; float scale; };\n"
                     "sampler2D a : register(s4);\n"
                     "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                     "    Pair p = { a, 3 }; Pair q;\n    q = p;\n"
                     "    return tex2D(q.first, uv) * q.scale;\n}",
                     "s4", "s4"}),
    testing::CaseName());

struct RefusedCase {
    const char* name;
    const char* hlsl;
    const char* message;  // the first message, whole
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedObjects : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedObjects, SayWhy) {
    const RefusedCase& c = GetParam();
    const CompileResult result = CompileMain(c.hlsl);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.messages.substr(0, result.messages.find('\n')), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    SamplerObjects, RefusedObjects,
    ::testing::Values(
        RefusedCase{"SamplerArrayByAUniform",
                    "sampler2D s[3]; int i;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s[i], uv); }",
                    "main.fx(2,61): error: an array of samplers needs a constant index in ps_3_0"},
        RefusedCase{"LoopToAUniformCount",
                    "sampler2D s[4]; int n;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                    "    float4 sum = 0;\n"
                    "    for (int i = 0; i < n; i++) sum += tex2D(s[i], uv);\n"
                    "    return sum;\n}",
                    "main.fx(4,48): error: an array of samplers needs a constant index in ps_3_0; "
                    "a for loop that indexes it by its counter is unrolled when it is not marked "
                    "[loop], its counter starts, is tested and steps by constants, and it neither "
                    "breaks nor continues"},
        RefusedCase{"LoopMarkedLoop",
                    "sampler2D s[4];\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                    "    float4 sum = 0;\n"
                    "    [loop] for (int i = 0; i < 4; i++) sum += tex2D(s[i], uv);\n"
                    "    return sum;\n}",
                    "main.fx(4,55): error: an array of samplers needs a constant index in ps_3_0; "
                    "a for loop that indexes it by its counter is unrolled when it is not marked "
                    "[loop], its counter starts, is tested and steps by constants, and it neither "
                    "breaks nor continues"},
        RefusedCase{
            "LoopThatBreaks",
            "sampler2D s[4];\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
            "    float4 sum = 0;\n"
            "    for (int i = 0; i < 4; i++) { if (uv.x > 0.5) break; sum += tex2D(s[i], uv); }\n"
            "    return sum;\n}",
            "main.fx(4,73): error: an array of samplers needs a constant index in ps_3_0; "
            "a for loop that indexes it by its counter is unrolled when it is not marked "
            "[loop], its counter starts, is tested and steps by constants, and it neither "
            "breaks nor continues"},
        RefusedCase{"TextureArrayByAnInput",
                    "Texture2D t[2]; SamplerState s;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return t[uv.x].Sample(s, uv); }",
                    "main.fx(2,55): error: an array of textures needs a constant index in ps_3_0"},
        RefusedCase{"LocalChosenAtRunTime",
                    "sampler2D a; sampler2D b;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                    "    sampler2D s = a;\n    if (uv.x > 0.5) s = b;\n    return tex2D(s, uv);\n}",
                    "main.fx(5,18): error: 's' is chosen at run time (by the condition at line 4): "
                    "ps_3_0 needs every sampler and texture known at compile time"},
        RefusedCase{"ConditionalOperatorAtRunTime",
                    "sampler2D a; sampler2D b;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                    "    return tex2D(uv.x > 0.5 ? a : b, uv);\n}",
                    "main.fx(3,18): error: the sampler or texture here is chosen at run time (by "
                    "the condition at line 3): ps_3_0 needs every sampler and texture known at "
                    "compile time"},
        RefusedCase{"ReturnedAtRunTime",
                    "sampler2D a; sampler2D b;\n"
                    "sampler2D pick(float x) { if (x > 0) return b; return a; }\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(pick(uv.x), uv); }",
                    "main.fx(3,59): error: what 'pick' returns is chosen at run time (by the "
                    "condition at line 2): ps_3_0 needs every sampler and texture known at "
                    "compile time"},
        RefusedCase{"ChangedInsideALoop",
                    "sampler2D a; sampler2D b;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                    "    sampler2D s = a; float4 sum = 0;\n"
                    "    for (int i = 0; i < 2; i++) { sum += tex2D(s, uv); s = b; }\n"
                    "    return sum;\n}",
                    "main.fx(4,56): error: a sampler or texture given another one inside a loop "
                    "would change from one pass to the next: ps_3_0 needs every one known at "
                    "compile time"},
        RefusedCase{"ReadBeforeItIsGivenOne",
                    "float4 main(float2 uv : TEXCOORD0) : COLOR {\n"
                    "    sampler2D s;\n    return tex2D(s, uv);\n}",
                    "main.fx(3,18): error: 's' is read before it is given one"},
        RefusedCase{"SameElementInTwoDimensions",
                    "sampler sam[2];\n"
                    "float4 main(float3 p : TEXCOORD0) : COLOR {\n"
                    "    return tex2D(sam[1], p.xy) + tex3D(sam[1], p);\n}",
                    "main.fx(3,34): error: 'sam[1]' is sampled both as 2D and as 3D"},
        RefusedCase{"LocalOfAPlainSamplerInTwoDimensions",
                    "sampler sam;\n"
                    "float4 main(float3 p : TEXCOORD0) : COLOR {\n"
                    "    sampler s = sam;\n    return tex2D(sam, p.xy) + tex3D(s, p);\n}",
                    "main.fx(4,31): error: 'sam' is sampled both as 2D and as 3D"},
        RefusedCase{"LoadIsShaderModel4",
                    "Texture2D t;\n"
                    "float4 main() : COLOR { return t.Load(int3(0, 0, 0)); }",
                    "main.fx(2,34): error: 'Texture2D' has no method 'Load' in ps_3_0, which "
                    "samples with Sample, SampleBias, SampleGrad and SampleLevel"},
        RefusedCase{"GetDimensionsIsShaderModel4",
                    "Texture2D t;\n"
                    "float4 main() : COLOR { uint w, h; t.GetDimensions(w, h); return w; }",
                    "main.fx(2,38): error: 'Texture2D' has no method 'GetDimensions' in ps_3_0, "
                    "which samples with Sample, SampleBias, SampleGrad and SampleLevel"},
        RefusedCase{
            "SampleCmpIsShaderModel4",
            "Texture2D t; SamplerComparisonState c;\n"
            "float4 main(float2 uv : TEXCOORD0) : COLOR { return t.SampleCmp(c, uv, 0.5); }",
            "main.fx(2,55): error: 'Texture2D' has no method 'SampleCmp' in ps_3_0, which "
            "samples with Sample, SampleBias, SampleGrad and SampleLevel"},
        RefusedCase{"UnknownMethod",
                    "Texture2D t; SamplerState s;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return t.Sampel(s, uv); }",
                    "main.fx(2,55): error: 'Texture2D' has no method 'Sampel'"},
        RefusedCase{"UntypedTextureHasNoMethods",
                    "texture t; SamplerState s;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return t.Sample(s, uv); }",
                    "main.fx(2,55): error: 'texture' has no method 'Sample': an untyped texture "
                    "only names a texture for sampler_state; declare it Texture1D, Texture2D, "
                    "Texture3D or TextureCube to sample it"},
        RefusedCase{"TypedSamplerGivenToSample",
                    "Texture2D t; sampler2D s;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return t.Sample(s, uv); }",
                    "main.fx(2,62): error: 'Sample' needs a SamplerState, not 'sampler2D'"},
        RefusedCase{"ComparisonSamplerGivenToTex2D",
                    "SamplerComparisonState c;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(c, uv); }",
                    "main.fx(2,59): error: 'tex2D' needs a sampler, but 'c' is a "
                    "'SamplerComparisonState'"},
        RefusedCase{"ComparisonSamplerGivenToSample",
                    "Texture2D t; SamplerComparisonState c;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return t.Sample(c, uv); }",
                    "main.fx(2,62): error: 'Sample' needs a SamplerState, not "
                    "'SamplerComparisonState'"},
        RefusedCase{"TextureGivenToTex2D",
                    "Texture2D t;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(t, uv); }",
                    "main.fx(2,59): error: 'tex2D' needs a sampler, but 't' is a 'Texture2D'"},
        RefusedCase{"StaticStructHoldingASampler",
                    "struct Apple { sampler sam; float4 aa; };\nstatic Apple a;\n"
                    "float4 main() : COLOR { return 1; }",
                    "main.fx(2,14): error: 'a' is a static struct holding a sampler or texture, "
                    "which ps_3_0 refuses; declare it without static"},
        RefusedCase{"GlobalSamplerIsReadOnly",
                    "sampler2D a; sampler2D b;\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { a = b; return tex2D(a, uv); }",
                    "main.fx(2,46): error: 'a' is a global, and globals are read-only unless "
                    "declared static"}),
    testing::CaseName());

}  // namespace
}  // namespace hlsl
