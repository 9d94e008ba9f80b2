// Effect syntax as the Windows compiler takes it in a ps_3_0 compile of a
// file, one case a row: techniques and their passes, fxgroup blocks, the
// state-setting calls of state blocks, state blocks on any variable, and
// the arguments of a compiled shader.
#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"
#include "tests/compile_cases.h"

namespace hlsl {
namespace {

// Two shaders an effect can compile, on lines 1 and 2.
constexpr const char* kShaders =
    "float4 vs(float4 p : POSITION) : POSITION { return p; }\n"
    "float4 ps(uniform float4 a, float4 b : TEXCOORD0, uniform float4 c) : COLOR { return a; }\n";

struct EffectCase {
    const char* name;
    const char* source;  // on line 3, after kShaders, before a plain entry point
    const char* error;   // the first error, exactly; "" when Windows takes it
};

void PrintTo(const EffectCase& c, std::ostream* out) { *out << c.name; }

class EffectSyntaxTable : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectSyntaxTable, TakesWhatWindowsTakes) {
    const EffectCase& c = GetParam();
    const std::string source =
        std::string(kShaders) + c.source + "\nfloat4 main() : COLOR { return 0; }\n";
    EXPECT_EQ(testing::FirstFrontEndError(source), c.error) << source;
}

INSTANTIATE_TEST_SUITE_P(
    Techniques, EffectSyntaxTable,
    ::testing::Values(
        EffectCase{"PassesOfStates",
                   "technique T < string s = \"x\"; > { pass P0 < int n = 1; > { ZEnable = false; "
                   "Texture[0] = <t>; ColorWriteEnable = RED | GREEN; VertexShader = NULL; }; pass "
                   "{} }",
                   ""},
        EffectCase{"AsmShaders",
                   "technique T { pass { PixelShader = asm { ps_1_1 tex t0 mov r0, t0 }; } }", ""},
        EffectCase{"StateCalls",
                   "technique10 T { pass { SetBlendState(b, float4(0, 0, 0, 0), 0xFFFFFFFF); "
                   "SetDepthStencilState(NULL, 0); SetRasterizerState(r); SetGeometryShader(0); "
                   "SetVertexShader(CompileShader(vs_4_0, vs())); OMSetRenderTargets(a, b); } }",
                   ""},
        EffectCase{"NoPassOutsideAPass", "technique T { ZEnable = false; }",
                   "main.fx(3,15): error: syntax error: pass expected\n"},
        EffectCase{"StateCallAsAValue", "technique T { pass { cat = SetPixelShader(ps1); } }",
                   "main.fx(3,28): error: 'SetPixelShader' is a statement of a state block, not a "
                   "value\n"},
        EffectCase{"UnknownStateCall", "technique T { pass { SetSomeotherState(); } }",
                   "main.fx(3,22): error: 'SetSomeotherState' is not a state a block can set\n"},
        EffectCase{"StateCallWithTooFewArguments", "sampler s { SetBlendState(a, b); };",
                   "main.fx(3,13): error: 'SetBlendState' takes 3 arguments, 2 given\n"},
        EffectCase{"RenderTargetsTakeUpToNine",
                   "sampler s { OMSetRenderTargets(a, b, c, d, e, f, g, h, i, j); };",
                   "main.fx(3,13): error: 'OMSetRenderTargets' takes 2 to 9 arguments, 10 given\n"},
        EffectCase{"StateCallInAFunction",
                   "float4 f(float a) { SetDepthStencilState(a, a); return 0; }",
                   "main.fx(3,21): error: 'SetDepthStencilState' : unknown function\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Groups, EffectSyntaxTable,
    ::testing::Values(
        EffectCase{
            "TechniquesTenAndEleven",
            "fxgroup g { technique10 { pass { a = b + c; } pass p1 { d = e; } } technique11 t "
            "{ pass { f = g; } } }",
            ""},
        EffectCase{"NoPlainTechnique", "fxgroup g { technique { } }",
                   "main.fx(3,13): error: an fxgroup holds technique10 and technique11 blocks "
                   "only\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    StateBlocksOfVariables, EffectSyntaxTable,
    ::testing::Values(
        EffectCase{"GlobalNumber", "float u : register(c1) { foo = bar; };", ""},
        EffectCase{
            "Locals",
            "float4 f() { float a {}; float b { foo = (int)bar; foo = float4(p, q, r, s); }; "
            "float c {}, d = 1; struct { int a; } s { foo = bar; }; return d; }",
            ""},
        EffectCase{"CastToAnObject", "float f { foo = (sampler)bar; };",
                   "main.fx(3,17): error: a state value cannot be cast to 'sampler'\n"},
        EffectCase{"FunctionCall", "float f { foo = bar(); };",
                   "main.fx(3,17): error: a state value cannot call a function ('bar')\n"},
        EffectCase{"SamplerStateOnANumber", "float f = sampler_state { foo = bar; };",
                   "main.fx(3,11): error: sampler_state can only initialize a sampler, not "
                   "'float'\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    CompiledShaders, EffectSyntaxTable,
    ::testing::Values(
        EffectCase{"UniformArgumentsOfAnyNameInAPass",
                   "technique T { pass { PixelShader = compile ps_2_0 ps(foobar, foobar); } }", ""},
        EffectCase{
            "MoreArgumentsThanUniformsInAPass",
            "technique T { pass { PixelShader = compile ps_2_0 ps(1, 2, 3); } }",
            "main.fx(3,51): error: 'ps' has fewer uniform parameters than the 3 arguments it "
            "is compiled with\n"},
        EffectCase{
            "MoreArgumentsThanUniformsInAGlobal",
            "float x, y; PixelShader p = CompileShader(ps_2_0, ps(x, y, x));",
            "main.fx(3,51): error: 'ps' has fewer uniform parameters than the 3 arguments it "
            "is compiled with\n"},
        EffectCase{"DeclaredArgumentsInAGlobal", "float x; PixelShader p = compile ps_3_0 ps(x);",
                   ""},
        EffectCase{"UndeclaredArgumentInAGlobal", "PixelShader p = compile ps_3_0 ps(foobar);",
                   "main.fx(3,35): error: 'foobar' : unknown variable\n"},
        EffectCase{"ShaderFromAnotherShader",
                   "PixelShader p = compile ps_3_0 ps(); PixelShader q = p;",
                   "main.fx(3,54): error: 'p' in the initial value of a global: it must be a "
                   "literal expression\n"}),
    testing::CaseName());

}  // namespace
}  // namespace hlsl
