// The GLSL's contract with the device: the names it binds by (fx_in_N,
// fx_sampler_N, fx_globals/fx_c, fx_color_N), the block's size, the flags,
// the loop budget, and literals that keep the constants' exact bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "compile.h"
#include "emit/glsl_emitter.h"
#include "ir_builder.h"
#include "optimize/pass_steps.h"

namespace hlsl {
namespace {

using testing::Bits;
using testing::Bool;
using testing::Float;
using testing::Int;
using testing::ProgramBuilder;
using Kind = ir::Node::Kind;
using ir::Op;

struct EmitCase {
    const char* name;
    std::function<void(ProgramBuilder&)> build;
    std::vector<std::string> present;  // text the GLSL holds
    std::vector<std::string> absent;   // text it must not hold
    std::function<void(const EmittedShader&)> check = {};
};

void PrintTo(const EmitCase& c, std::ostream* out) { *out << c.name; }

class EmitTest : public ::testing::TestWithParam<EmitCase> {};

// Placed and its loops shaped as the compile does it; nothing optimised away.
EmittedShader Emit(const std::function<void(ProgramBuilder&)>& build) {
    ProgramBuilder b;
    build(b);
    ir::Program program = b.Take();
    for (ir::Uniform& uniform : program.uniforms) {
        uniform.used = true;
        uniform.used_registers = uniform.register_count;
    }
    for (ir::Sampler& sampler : program.samplers) sampler.used = true;
    Diagnostics diagnostics;
    optimize::PlaceResources(&program, &diagnostics);
    optimize::FindLoopShapes(&program, &diagnostics);
    EXPECT_FALSE(diagnostics.HasError());
    return EmitGlsl(program);
}

TEST_P(EmitTest, Glsl) {
    const EmitCase& c = GetParam();
    const EmittedShader shader = Emit(c.build);
    EXPECT_EQ(shader.glsl.rfind("#version 330\n", 0), 0u);
    for (const std::string& text : c.present)
        EXPECT_NE(shader.glsl.find(text), std::string::npos) << text << "\n" << shader.glsl;
    for (const std::string& text : c.absent)
        EXPECT_EQ(shader.glsl.find(text), std::string::npos) << text << "\n" << shader.glsl;
    if (c.check) c.check(shader);
}

// Writes `value`'s first component to COLOR0.x.
void Out(ProgramBuilder& b, ir::ValueId value) { b.Store(b.ColorOutput(0), value, {0}); }

ir::ValueId Texcoord0X(ProgramBuilder& b) {
    const uint32_t uv = b.Input(ir::Input::Semantic::kTexcoord, 0, Float(2));
    return b.LoadInput(uv, Float(), {0});
}

INSTANTIATE_TEST_SUITE_P(
    Contract, EmitTest,
    ::testing::Values(
        EmitCase{"constant_block_ends_after_the_last_register",
                 [](ProgramBuilder& b) {
                     const uint32_t a = b.Uniform("a", 2, 3);
                     Out(b, b.LoadUniform(a, Float(), 1, {2}));
                 },
                 {"layout(std140) uniform fx_globals { vec4 fx_c[5]; };", "fx_c[4].z"},
                 {},
                 [](const EmittedShader& s) { EXPECT_EQ(s.constant_registers, 5u); }},
        EmitCase{"no_uniforms_no_block",
                 [](ProgramBuilder& b) { Out(b, Texcoord0X(b)); },
                 {},
                 {"fx_globals", "fx_c["},
                 [](const EmittedShader& s) { EXPECT_EQ(s.constant_registers, 0u); }},
        // Registers hold floats; an int reads one truncated, NaN and overflow defined.
        EmitCase{"float_to_int_truncates_safely",
                 [](ProgramBuilder& b) {
                     const uint32_t count = b.Uniform("count", 1, -1, ir::Scalar::kInt);
                     const ir::ValueId truncated =
                         b.Op(Op::kConvert, Int(), {b.LoadUniform(count, Float(), 0, {0})});
                     Out(b, b.Op(Op::kConvert, Float(), {truncated}));
                 },
                 {"float(fx_int(fx_c[0].x))", "int fx_int(float a)"},
                 {}},
        // table (4 registers) goes first, to c0; the index adds to its register.
        EmitCase{"dynamic_uniform_index_adds_to_the_register",
                 [](ProgramBuilder& b) {
                     b.Uniform("before", 2);
                     const uint32_t table = b.Uniform("table", 4);
                     const ir::ValueId index = b.Op(Op::kConvert, Int(), {Texcoord0X(b)});
                     Out(b, b.LoadUniform(table, Float(), 0, {0}, index, 1, 4));
                 },
                 {"fx_c[0 + fx_int((fx_in_0.x))].x", "fx_c[6]"},
                 {},
                 [](const EmittedShader& s) {
                     ASSERT_EQ(s.constants.size(), 2u);
                     EXPECT_EQ(s.constants[0].name, "before");
                     EXPECT_EQ(s.constants[0].first_register, 4u);
                     EXPECT_EQ(s.constants[0].register_count, 2u);
                     EXPECT_EQ(s.constants[1].name, "table");
                     EXPECT_EQ(s.constants[1].first_register, 0u);
                     EXPECT_EQ(s.constants[1].register_count, 4u);
                 }},
        EmitCase{"texcoord_and_color_inputs",
                 [](ProgramBuilder& b) {
                     const uint32_t uv = b.Input(ir::Input::Semantic::kTexcoord, 1, Float(2));
                     const uint32_t tint = b.Input(ir::Input::Semantic::kColor, 0, Float(4));
                     const uint32_t index = b.Input(ir::Input::Semantic::kTexcoord, 2, Int(2));
                     const ir::ValueId x =
                         b.Op(Op::kAdd, Float(),
                              {b.LoadInput(uv, Float(), {1}), b.LoadInput(tint, Float(), {3})});
                     Out(b,
                         b.Op(Op::kAdd, Float(),
                              {x, b.Op(Op::kConvert, Float(), {b.LoadInput(index, Int(), {0})})}));
                 },
                 {"in vec2 fx_in_1;", "in vec4 fx_in_8;", "flat in ivec2 fx_in_2;", "fx_in_1.y",
                  "fx_in_8.w"},
                 {},
                 [](const EmittedShader& s) {
                     ASSERT_EQ(s.inputs.size(), 3u);
                     EXPECT_EQ(s.inputs[0].location, 1u);
                     EXPECT_EQ(s.inputs[0].components, 2u);
                     EXPECT_EQ(s.inputs[1].location, 2u);
                     EXPECT_EQ(s.inputs[1].base, EmittedInput::Base::kInt);
                     EXPECT_EQ(s.inputs[2].location, 8u);
                     EXPECT_EQ(s.inputs[2].base, EmittedInput::Base::kFloat);
                     EXPECT_EQ(s.inputs[2].components, 4u);
                     EXPECT_FALSE(s.reads_position);
                 }},
        EmitCase{"vpos_and_vface_come_from_the_rasteriser",
                 [](ProgramBuilder& b) {
                     const uint32_t vpos = b.Input(ir::Input::Semantic::kPosition, 0, Float(2));
                     const uint32_t face = b.Input(ir::Input::Semantic::kFace, 0, Float());
                     Out(b,
                         b.Op(Op::kMul, Float(),
                              {b.LoadInput(vpos, Float(), {1}), b.LoadInput(face, Float(), {0})}));
                 },
                 {"(gl_FragCoord.xy - vec2(0.5)).y", "(gl_FrontFacing ? 1.0 : -1.0)"},
                 {"fx_in_"},
                 [](const EmittedShader& s) {
                     EXPECT_TRUE(s.inputs.empty());
                     EXPECT_TRUE(s.reads_position);
                 }},
        EmitCase{"samplers_by_register_and_dimension",
                 [](ProgramBuilder& b) {
                     const uint32_t flat = b.Sampler("flat", ir::SamplerDim::k2D, 3);
                     const uint32_t sky = b.Sampler("sky", ir::SamplerDim::kCube);
                     const uint32_t pair = b.Sampler("pair", ir::SamplerDim::k2D, -1, 2);
                     const uint32_t uv = b.Input(ir::Input::Semantic::kTexcoord, 0, Float(4));
                     const ir::ValueId p = b.LoadInput(uv, Float(4));
                     const ir::ValueId sum = b.Op(Op::kAdd, Float(4),
                                                  {b.Sample(flat, ir::SampleKind::kPlain, {p}),
                                                   b.Sample(sky, ir::SampleKind::kLod, {p})});
                     b.Store(b.ColorOutput(0),
                             b.Op(Op::kAdd, Float(4),
                                  {sum, b.Sample(pair, ir::SampleKind::kPlain, {p})}));
                 },
                 // The array, larger, is placed before sky.
                 {"uniform sampler2D fx_sampler_3;", "uniform samplerCube fx_sampler_2;",
                  "uniform sampler2D fx_sampler_0[2];", "texture(fx_sampler_3, t",
                  "textureLod(fx_sampler_2, t"},
                 {},
                 [](const EmittedShader& s) {
                     ASSERT_EQ(s.samplers.size(), 3u);
                     EXPECT_EQ(s.samplers[0].first, 3u);
                     EXPECT_EQ(s.samplers[1].first, 2u);
                     EXPECT_EQ(s.samplers[1].dim, EmittedSampler::Dim::kCube);
                     EXPECT_EQ(s.samplers[2].first, 0u);
                     EXPECT_EQ(s.samplers[2].count, 2u);
                 }},
        EmitCase{"colour_outputs_and_depth",
                 [](ProgramBuilder& b) {
                     b.Store(b.ColorOutput(0), b.F4(1, 2, 3, 4));
                     b.Store(b.ColorOutput(2), b.F(5), {0});
                     b.Store(b.DepthOutput(), b.F(0.25f), {0});
                 },
                 {"layout(location = 0) out vec4 fx_color_0;", "fx_color_0 = vec4(0.0);",
                  "fx_color_0 = vec4(1.0, 2.0, 3.0, 4.0);",
                  "layout(location = 2) out vec4 fx_color_2;", "gl_FragDepth = 0.25;"},
                 {},
                 [](const EmittedShader& s) {
                     EXPECT_EQ(s.color_outputs, 0b101u);
                     EXPECT_TRUE(s.writes_depth);
                     EXPECT_FALSE(s.may_discard);
                 }},
        EmitCase{"discard_sets_the_flag",
                 [](ProgramBuilder& b) {
                     b.Discard(b.Op(Op::kLess, Bool(), {Texcoord0X(b), b.F(0.5f)}));
                     Out(b, b.F(1));
                 },
                 {") discard;"},
                 {},
                 [](const EmittedShader& s) { EXPECT_TRUE(s.may_discard); }},
        EmitCase{
            "loop_without_continue_is_plain",
            [](ProgramBuilder& b) {
                b.Loop([&] {
                    b.If(b.Op(Op::kLess, Bool(), {Texcoord0X(b), b.F(0.5f)}),
                         [&] { b.Jump(Kind::kBreak); });
                });
                Out(b, b.F(1));
            },
            {"fx_budget = 65536;", "for (;;) {", "if (fx_budget <= 0) break;", "fx_budget -= 1;"},
            {"do {", "while (false)"}},
        EmitCase{"continue_still_runs_the_continuing_block",
                 [](ProgramBuilder& b) {
                     const uint32_t i = b.Local("i", Int());
                     b.Loop(
                         [&] {
                             const ir::ValueId x = Texcoord0X(b);
                             b.If(b.Op(Op::kLess, Bool(), {x, b.F(0.25f)}),
                                  [&] { b.Jump(Kind::kContinue); });
                             b.If(b.Op(Op::kLess, Bool(), {x, b.F(0.5f)}),
                                  [&] { b.Jump(Kind::kBreak); });
                         },
                         [&] {
                             b.Store(i,
                                     b.Op(Op::kAdd, Int(),
                                          {b.Load(i, Int(), ir::kNoValue, {0}), b.I(1)}),
                                     {0});
                         });
                     Out(b, b.Op(Op::kConvert, Float(), {b.Load(i, Int(), ir::kNoValue, {0})}));
                 },
                 {"bool fx_break_0 = false;", "do {", "fx_break_0 = true;", "} while (false);",
                  "if (fx_break_0) break;", "v0_i = (v0_i + 1);"},
                 {"continue;"}},
        // A value read once is written where it is read; one read twice keeps its temporary.
        EmitCase{"values_read_once_are_written_in_place",
                 [](ProgramBuilder& b) {
                     const ir::ValueId x = Texcoord0X(b);
                     const ir::ValueId twice = b.Op(Op::kMul, Float(), {x, b.F(3)});
                     const ir::ValueId once = b.Op(Op::kAdd, Float(), {twice, twice});
                     Out(b, b.Op(Op::kSub, Float(), {once, b.F(1)}));
                 },
                 {"float t2 = (fx_in_0.x) * 3.0;", "fx_color_0.x = ((t2 + t2) - 1.0);"},
                 {"float t3"}},
        // The load would read the value stored after it: it keeps its place.
        EmitCase{
            "a_load_stays_before_a_store_to_its_variable",
            [](ProgramBuilder& b) {
                const uint32_t v = b.Local("v", Float());
                b.Store(v, Texcoord0X(b), {0});
                const ir::ValueId before = b.Load(v, Float(), ir::kNoValue, {0});
                b.Store(v, b.F(2), {0});
                Out(b, b.Op(Op::kAdd, Float(), {before, b.Load(v, Float(), ir::kNoValue, {0})}));
            },
            {"float t1 = v0_v;\n    v0_v = 2.0;\n    fx_color_0.x = (t1 + v0_v);"},
            {}},
        // fmod's expansion writes each operand twice: operands made in place would be
        // computed twice, so they become temporaries, declared before the statement.
        EmitCase{
            "operands_an_expansion_repeats_become_temporaries",
            [](ProgramBuilder& b) {
                const ir::ValueId x = b.Op(Op::kMul, Float(), {Texcoord0X(b), b.F(5)});
                Out(b, b.Intrinsic(ir::Intrinsic::kFmod, Float(), {x, b.F(2)}));
            },
            {"float t2 = (fx_in_0.x) * 5.0;\n    fx_color_0.x = (t2 - 2.0 * trunc(t2 / 2.0));"},
            {}},
        EmitCase{"float_literals_keep_their_bits",
                 [](ProgramBuilder& b) {
                     const ir::ValueId a =
                         b.Op(Op::kAdd, Float(4),
                              {b.LoadInput(b.Input(ir::Input::Semantic::kTexcoord, 0, Float(4)),
                                           Float(4)),
                               b.F4(0.1f, 1.0f, -0.0f, 1e10f)});
                     const ir::ValueId c = b.Op(Op::kMul, Float(4),
                                                {a, b.F4(std::numeric_limits<float>::quiet_NaN(),
                                                         std::numeric_limits<float>::infinity(),
                                                         16777216.0f, 1.17549435e-38f)});
                     b.Store(b.ColorOutput(0), c);
                 },
                 {"vec4(0.1, 1.0, -0.0, 1e+10)", "uintBitsToFloat(0x7fc00000u)",
                  "uintBitsToFloat(0x7f800000u)", "16777216.0", "1.1754944e-38"},
                 {}},
        // Whole numbers of up to four digits take a shorter way to the same text.
        EmitCase{"whole_float_literals",
                 [](ProgramBuilder& b) {
                     const ir::ValueId a =
                         b.Op(Op::kAdd, Float(4),
                              {b.LoadInput(b.Input(ir::Input::Semantic::kTexcoord, 0, Float(4)),
                                           Float(4)),
                               b.F4(-3.0f, 9999.0f, 10000.0f, 100000.0f)});
                     b.Store(b.ColorOutput(0), a);
                 },
                 {"vec4(-3.0, 9999.0, 10000.0, 1e+05)"},
                 {}},
        EmitCase{"int_literals",
                 [](ProgramBuilder& b) {
                     const ir::ValueId i = b.Op(Op::kConvert, Int(), {Texcoord0X(b)});
                     const ir::ValueId low =
                         b.Op(Op::kAdd, Int(), {i, b.I(std::numeric_limits<int32_t>::min())});
                     const ir::ValueId u =
                         b.Op(Op::kAdd, testing::Uint(),
                              {b.Op(Op::kConvert, testing::Uint(), {low}), b.U(3000000000u)});
                     Out(b, b.Op(Op::kConvert, Float(), {u}));
                 },
                 {"(-2147483647 - 1)", "3000000000u"},
                 {}},
        EmitCase{
            "locals_start_at_zero",
            [](ProgramBuilder& b) {
                const uint32_t x = b.Local("x", Float());
                const uint32_t small = b.Local("small", Float(4), 3);
                const uint32_t large = b.Local("large", Int(), 20);
                const ir::ValueId sum = b.Op(
                    Op::kAdd, Float(),
                    {b.Load(x, Float(), ir::kNoValue, {0}), b.Load(small, Float(), b.I(1), {2})});
                Out(b,
                    b.Op(Op::kAdd, Float(),
                         {sum, b.Op(Op::kConvert, Float(), {b.Load(large, Int(), b.I(30), {0})})}));
            },
            {"float v0_x = 0.0;", "vec4 v1_small[3] = vec4[3](vec4(0.0), vec4(0.0), vec4(0.0));",
             "int v2_large[20];", "for (int i = 0; i < 20; ++i) v2_large[i] = 0;", "v2_large[19]",
             "v1_small[1].z"},
            {}}),
    [](const ::testing::TestParamInfo<EmitCase>& info) { return std::string(info.param.name); });

// ps_3_0 gives 0 for 0 / 0: the division is tested for that unless its divisor is a constant
// with no zero (nor infinity or NaN) among its components.
// TEXCOORD0.x over `divisor`, of `width` components; the first is written out.
void OutDivided(ProgramBuilder& b, ir::ValueId divisor, int width = 1) {
    if (width == 1) return Out(b, b.Op(Op::kDiv, Float(), {Texcoord0X(b), divisor}));
    const ir::ValueId x = b.Op(Op::kBroadcast, Float(width), {Texcoord0X(b)});
    Out(b, b.Swizzle(b.Op(Op::kDiv, Float(width), {x, divisor}), Float(), {0}));
}

INSTANTIATE_TEST_SUITE_P(
    FloatDivision, EmitTest,
    ::testing::Values(EmitCase{"by_a_constant_is_plain",
                               [](ProgramBuilder& b) { OutDivided(b, b.F(0.3f)); },
                               {" / 0.3"},
                               {"fx_fdiv"}},
                      EmitCase{"by_a_vector_constant_is_plain",
                               [](ProgramBuilder& b) { OutDivided(b, b.F4(1, -2, 4, 8), 4); },
                               {" / vec4(1.0, -2.0, 4.0, 8.0)"},
                               {"fx_fdiv"}},
                      EmitCase{"by_zero_is_tested",
                               [](ProgramBuilder& b) { OutDivided(b, b.F(0)); },
                               {"fx_fdiv("},
                               {}},
                      EmitCase{"by_a_vector_holding_a_zero_is_tested",
                               [](ProgramBuilder& b) { OutDivided(b, b.F4(1, 0, 4, 8), 4); },
                               {"fx_fdiv("},
                               {}},
                      EmitCase{"by_infinity_is_tested",
                               [](ProgramBuilder& b) {
                                   OutDivided(b, b.Constant(Float(), {0x7f800000u}));
                               },
                               {"fx_fdiv("},
                               {}},
                      EmitCase{"by_a_variable_is_tested",
                               [](ProgramBuilder& b) { OutDivided(b, Texcoord0X(b)); },
                               {"fx_fdiv("},
                               {}}),
    [](const ::testing::TestParamInfo<EmitCase>& info) { return std::string(info.param.name); });

// A generated shader can chain thousands of values each read once: the text
// breaks the chain into temporaries instead of nesting one expression that deep.
TEST(EmitInlining, LongChainsOfValuesReadOnceGetTemporaries) {
    constexpr int kLength = 20000;
    const EmittedShader shader = Emit([](ProgramBuilder& b) {
        ir::ValueId value = Texcoord0X(b);
        for (int i = 0; i < kLength; ++i) value = b.Op(Op::kAdd, Float(), {value, b.F(1)});
        Out(b, value);
    });
    size_t temporaries = 0;
    size_t deepest = 0;
    size_t depth = 0;
    for (size_t at = shader.glsl.find("float t"); at != std::string::npos;
         at = shader.glsl.find("float t", at + 1))
        ++temporaries;
    for (char c : shader.glsl) {
        depth += c == '(';
        depth -= c == ')' && depth > 0;
        deepest = std::max(deepest, depth);
    }
    EXPECT_GE(temporaries, static_cast<size_t>(kLength / 17));
    EXPECT_LE(deepest, 40u);
}

// How each loop is written for the driver. A loop that ends by itself within a count the
// loop-shapes pass works out is checked against the budget once, as it starts; any other is checked
// on every trip. A counted loop of a few trips and some size that runs a few times per pixel and
// does a small share of the work compares against `fx_zero`, a uniform the driver cannot know
// is 0, so the driver keeps it a loop; the rest stay countable for the driver to unroll.
struct LoopShapeCase {
    const char* name;
    const char* body;      // of main, with `float4 x : register(c0)` and `float s`
    bool long_program;     // with about 1200 more nodes of straight code before the body
    int hidden;            // exit tests that read fx_zero
    int checked_per_trip;  // loops that check the budget on every trip
};

void PrintTo(const LoopShapeCase& c, std::ostream* out) { *out << c.name; }

class LoopShapeTest : public ::testing::TestWithParam<LoopShapeCase> {};

int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Enough work per trip that unrolling costs the driver more than it gains.
#define LOOP_WORK(i)                                                 \
    "{ float t = x.x * " i                                           \
    "; s += sin(t * 1.3 + s) * cos(t * 0.7 - s) + frac(t * 0.25) * " \
    "sqrt(abs(t) + 1.0) + exp2(-abs(s)) * log2(t * t + 2.0) + step(x.y, t) * min(t, 2.0); }"

std::string LoopShapeSource(const LoopShapeCase& c) {
    std::string source = "float4 x : register(c0);\n";
    std::string straight;
    if (c.long_program) {
        source +=
            "float Heavy(float v) {\n"
            "    float a = sin(v) * cos(v * 1.7) + frac(v * 3.1) * sqrt(abs(v) + 2.0);\n"
            "    float b = exp2(-abs(a)) * log2(a * a + 3.0) + step(x.y, a) * min(a, 2.0);\n"
            "    return a * b + max(a - b, 0.25) * saturate(b * 0.5 + v);\n"
            "}\n";
        for (int k = 0; k < 36; ++k) straight += "s += Heavy(x.x + " + std::to_string(k) + ");\n";
    }
    return source + "float4 main() : COLOR { float s = 0;\n" + straight + c.body +
           "\nreturn s; }\n";
}

TEST_P(LoopShapeTest, CountsWhatEndsByItselfAndHidesOnlyWhereThatIsCheap) {
    const LoopShapeCase& c = GetParam();
    const FileReader no_includes = [](const std::string&, std::string*, std::string* problem) {
        *problem = "no includes here";
        return false;
    };
    const CompileResult result = Compile("main.fx", LoopShapeSource(c), {"main"}, no_includes);
    ASSERT_TRUE(result.ok) << result.messages;
    const std::string& glsl = result.shader.glsl;
    EXPECT_EQ(CountOf(glsl, " + fx_zero)"), c.hidden) << glsl;
    EXPECT_EQ(CountOf(glsl, "uniform int fx_zero;"), c.hidden > 0 ? 1 : 0) << glsl;
    EXPECT_EQ(CountOf(glsl, "if (fx_budget <= 0) break;"), c.checked_per_trip) << glsl;
    EXPECT_EQ(CountOf(glsl, "for (;;)"), CountOf(glsl, "fx_budget -= 1;")) << glsl;
}

INSTANTIATE_TEST_SUITE_P(
    Loops, LoopShapeTest,
    ::testing::Values(
        LoopShapeCase{"few_trips_in_a_long_program", "for (int i = 0; i < 4; i++) " LOOP_WORK("i"),
                      true, 1, 0},
        LoopShapeCase{"counting_down_and_inclusive",
                      "for (int i = 6; i >= 3; i -= 1) " LOOP_WORK("i"), true, 1, 0},
        // A loop that is most of a short program (a blur, say) stays countable.
        LoopShapeCase{"few_trips_that_are_the_whole_program",
                      "for (int i = 0; i < 4; i++) " LOOP_WORK("i"), false, 0, 0},
        LoopShapeCase{"marked_unroll", "[unroll] for (int i = 0; i < 4; i++) " LOOP_WORK("i"), true,
                      0, 0},
        LoopShapeCase{"little_work_per_trip", "for (int i = 0; i < 4; i++) s += x.x * i;", true, 0,
                      0},
        LoopShapeCase{"many_trips", "for (int i = 0; i < 100; i++) " LOOP_WORK("i"), true, 0, 0},
        // A loop that does most of the work stays countable, to run unrolled.
        LoopShapeCase{"most_of_the_work",
                      "for (int i = 0; i < 16; i++) { s += Heavy(s + i) + Heavy(s - i);\n"
                      "s += Heavy(s * i) + Heavy(s * 0.5 + i); }",
                      true, 0, 0},
        // Inside a loop of many trips the inner loop gains from unrolling: it stays countable.
        LoopShapeCase{"inside_a_loop_of_many_trips",
                      "for (int j = 0; j < 64; j++) { s *= 0.5;\n"
                      "for (int i = 0; i < 4; i++) " LOOP_WORK("i") " }",
                      true, 0, 0},
        // Inside a loop of a few trips, both hide: the inner one runs 8 times per pixel.
        LoopShapeCase{"inside_a_loop_of_few_trips",
                      "for (int j = 0; j < 2; j++) { s *= 0.5;\n"
                      "for (int i = 0; i < 4; i++) " LOOP_WORK("i") " }",
                      true, 2, 0},
        // What the emitter cannot count is checked on every trip.
        LoopShapeCase{"count_from_a_register", "for (int i = 0; i < x.z; i++) " LOOP_WORK("i"),
                      true, 0, 1},
        LoopShapeCase{"counter_written_in_the_body",
                      "for (int i = 0; i < 4; i++) { if (x.x > 0) i -= 1; s += 1; }", false, 0, 1},
        LoopShapeCase{"uint_counter_that_wraps", "for (uint i = 3; i >= 0; i--) s += 1;", false, 0,
                      1},
        LoopShapeCase{"float_counter", "for (float f = 0; f < 4; f++) s += f;", false, 0, 1},
        LoopShapeCase{"past_the_count_limit", "for (int i = 0; i < 5000; i++) s += i;", false, 0,
                      1},
        LoopShapeCase{"while_loop", "while (s < x.x) s += 1;", false, 0, 1}),
    [](const ::testing::TestParamInfo<LoopShapeCase>& info) {
        return std::string(info.param.name);
    });

#undef LOOP_WORK

}  // namespace
}  // namespace hlsl
