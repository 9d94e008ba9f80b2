// Lowering: HLSL through the real preprocessor, parser and analyzer, then
// Lower(). The expectations are derived by hand from the HLSL: register
// layouts, the IR text of small shaders, and the values a lowered program
// computes for one pixel (run by tests/lowering_evaluator.h).
#include "lower/lowering.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ir/ir_printer.h"
#include "tests/compile_cases.h"
#include "tests/lowering_evaluator.h"

namespace hlsl {
namespace {

using testing::Float4;
using testing::Lowered;
using testing::LowerSource;

// Every value is defined once, before its uses, in its block or one around it;
// loads and stores index exactly the variables that are arrays.
std::string CheckWellFormed(const ir::Program& program) {
    std::vector<bool> defined(program.values.size(), false);
    std::string problem;
    const auto use = [&](ir::ValueId id, const char* what) {
        if (problem.empty() && (id >= defined.size() || !defined[id]))
            problem = std::string(what) + " uses %" + std::to_string(id) + " before its definition";
    };
    std::function<void(const ir::Block&)> block = [&](const ir::Block& nodes) {
        std::vector<ir::ValueId> here;
        for (const ir::Node& node : nodes) {
            switch (node.kind) {
                case ir::Node::Kind::kInstruction: {
                    const ir::Instruction& in = node.instruction;
                    for (ir::ValueId operand : in.operands) use(operand, "an instruction");
                    if (in.op == ir::Op::kLoad &&
                        (program.variables[in.variable].array_length > 0) != !in.operands.empty())
                        problem = "a load indexes a variable that is not an array, or the reverse";
                    if (in.result >= defined.size() || defined[in.result]) {
                        problem = "%" + std::to_string(in.result) + " is defined twice";
                    } else {
                        defined[in.result] = true;
                        here.push_back(in.result);
                    }
                    break;
                }
                case ir::Node::Kind::kStore:
                    use(node.store.value, "a store");
                    if ((program.variables[node.store.variable].array_length > 0) !=
                        (node.store.index != ir::kNoValue))
                        problem = "a store indexes a variable that is not an array, or the reverse";
                    if (node.store.index != ir::kNoValue) use(node.store.index, "a store index");
                    break;
                case ir::Node::Kind::kIf:
                    use(node.if_node->condition, "an if");
                    block(node.if_node->then_block);
                    block(node.if_node->else_block);
                    break;
                case ir::Node::Kind::kLoop:
                    block(node.loop->body);
                    block(node.loop->continuing);
                    break;
                case ir::Node::Kind::kDiscard:
                    if (node.discard_condition != ir::kNoValue)
                        use(node.discard_condition, "a discard");
                    break;
                default: break;
            }
        }
        for (ir::ValueId id : here) defined[id] = false;
    };
    block(program.body);
    return problem;
}

// How many instructions of one kind the body holds, in any block.
size_t CountOps(const ir::Program& program,
                const std::function<bool(const ir::Instruction&)>& match) {
    size_t count = 0;
    std::function<void(const ir::Block&)> block = [&](const ir::Block& nodes) {
        for (const ir::Node& node : nodes) {
            if (node.kind == ir::Node::Kind::kInstruction && match(node.instruction)) ++count;
            if (node.kind == ir::Node::Kind::kIf) {
                block(node.if_node->then_block);
                block(node.if_node->else_block);
            }
            if (node.kind == ir::Node::Kind::kLoop) {
                block(node.loop->body);
                block(node.loop->continuing);
            }
        }
    };
    block(program.body);
    return count;
}

bool HasVariableNamed(const ir::Program& program, const std::string& name) {
    for (const ir::Variable& variable : program.variables)
        if (variable.name == name) return true;
    return false;
}

// ---- The values a pixel gets ----

struct PixelCase {
    const char* name;
    const char* hlsl;
    std::vector<std::pair<uint32_t, Float4>> registers;
    Float4 expected;
    std::vector<std::pair<std::string, Float4>> inputs = {};
    bool discarded = false;
};

void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class LoweredPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(LoweredPixelTest, ComputesWhatTheHlslMeans) {
    const PixelCase& c = GetParam();
    const Lowered lowered = LowerSource(c.hlsl);
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    EXPECT_EQ(CheckWellFormed(lowered.program), "");
    testing::PixelRun run;
    for (const auto& [index, value] : c.registers) run.registers[index] = value;
    for (const auto& [name, value] : c.inputs) run.inputs[name] = value;
    testing::Evaluator(lowered.program).Run(&run);
    ASSERT_TRUE(run.ok) << run.problem << "\n" << ir::PrintProgram(lowered.program);
    EXPECT_EQ(run.discarded, c.discarded);
    ASSERT_EQ(run.colors.count(0), 1u);
    const Float4 got = run.colors[0];
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], c.expected[i], 1e-4f * std::max(1.0f, std::fabs(c.expected[i])))
            << "component " << i << "\n"
            << ir::PrintProgram(lowered.program);
}

INSTANTIATE_TEST_SUITE_P(
    Operators, LoweredPixelTest,
    ::testing::Values(
        // 7 / 2 and 7 % 2 truncate toward zero, keeping the dividend's sign.
        PixelCase{"IntDivisionAndRemainderTruncate",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { int a = x.x; int b = x.y; return float4(a / b, -a / b, a % b, -a % b); }
)",
                  {{0, {7.9f, 2, 0, 0}}},
                  {3, -3, 1, -1}},
        // fmod: -5.5 = -2 * 2 - 1.5; 5.5 % -2 = 1.5.
        PixelCase{"FloatRemainderHasTheDividendsSign",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { return float4(x.x % x.y, -x.x % x.y, fmod(x.z, x.y), 0); }
)",
                  {{0, {-5.5f, 2, 7, 0}}},
                  {-1.5f, 1.5f, 1, 0}},
        // i *= 0.5 is 3.5 in float, 3 back in the int; += 0.9 stays 3.
        PixelCase{"CompoundAssignmentConvertsBack",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { int i = x.x; i *= 0.5; float f = i; i += 0.9; return float4(f, i, 0, 0); }
)",
                  {{0, {7, 0, 0, 0}}},
                  {3, 3, 0, 0}},
        // Ints are floats in ps_3_0: an int sum past the range stays at its end; uints wrap.
        PixelCase{"IntegerLiteralsPastTheIntRange",
                  R"(
float4 main() : COLOR {
    uint y = 3000000000u + 3000000000u;
    return float4(2000000000 + 2000000000, 3000000000 + 3000000000, y, 3000000000);
}
)",
                  {},
                  {2147483647.0f, -2147483648.0f, 1705032704.0f, -1294967296.0f}},
        PixelCase{"IncrementsBeforeAndAfter",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { float a = x.x; float b = a++; float c = ++a; return float4(a, b, c, a--); }
)",
                  {{0, {1, 0, 0, 0}}},
                  {3, 1, 3, 3}},
        PixelCase{"SwizzledStores",
                  R"(
float4 main() : COLOR {
    float4 v = 0; v.zx = float2(1, 2); v.yw += 3; v.w *= 2;
    float4 u = float4(1, 2, 3, 4); u.wzyx.xy = float2(10, 20);
    return v * 100 + u;
}
)",
                  {},
                  {201, 302, 120, 610}},
        // The comma yields its right side; ?: on a vector selects per component.
        PixelCase{"CommaAndConditional",
                  R"(
float4 x : register(c0);
float4 main() : COLOR {
    float a = (x.x, x.y);
    float b = x.x > 0 ? 10 : 20;
    float4 c = (x.xyxy > 1) ? 1 : 0;
    return float4(a, b, c.y, c.z);
}
)",
                  {{0, {1, 2, 0, 0}}},
                  {2, 10, 1, 0}},
        // Both sides of || and && run: the counter reaches 2.
        PixelCase{"LogicalOperatorsEvaluateBothSides",
                  R"(
float4 x : register(c0);
static float calls = 0;
bool touch() { calls += 1; return true; }
float4 main() : COLOR {
    bool r = (x.x > 0) || touch();
    bool q = (x.x < 0) && touch();
    return float4(calls, r, q, 0);
}
)",
                  {{0, {1, 0, 0, 0}}},
                  {2, 1, 0, 0}},
        PixelCase{"CastsTruncateAndTestNonZero",
                  R"(
float4 x : register(c0);
float4 main() : COLOR {
    int i = -2.7; bool b = x.x; bool c = x.y; float f = (float)b + c;
    return float4(i, b, c, f);
}
)",
                  {{0, {0.5f, 0, 0, 0}}},
                  {-2, 1, 0, 1}},
        PixelCase{"NotOfAVectorIsPerComponent",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { bool2 n = !x.xy; return float4(n, !x.z, 0); }
)",
                  {{0, {0, 3, 0, 0}}},
                  {1, 0, 1, 0}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Initializers, LoweredPixelTest,
                         ::testing::Values(
                             // Braces only group: v is (1, 2, 3, 4) and m's rows (5, 6), (7, 8).
                             PixelCase{"NestedBracesFlatten",
                                       R"(
float4 main() : COLOR {
    float4 v = {1, {2, {3}}, 4};
    float2x2 m = {{5, 6}, 7, {8}};
    return v + float4(m[1], m[0]);
}
)",
                                       {},
                                       {8, 10, 8, 10}},
                             // s: a = 1, b = {(2, 3), (4, 5)}, c = 6 (6.9 truncated).
                             PixelCase{"StructInitializerAndCopy",
                                       R"(
struct S { float a; float2 b[2]; int c; };
float4 main() : COLOR {
    S s = {1, 2, 3, 4, 5, 6.9};
    S t = s;
    t.b[1].y = 10;
    return float4(t.a, t.b[1].x, t.b[1].y, t.c + s.b[1].y);
}
)",
                                       {},
                                       {1, 4, 10, 11}},
                             PixelCase{"ScalarCastFillsAStruct",
                                       R"(
struct S { float a; int2 b; };
float4 main() : COLOR { S s = (S)3.5; return float4(s.a, s.b, 0); }
)",
                                       {},
                                       {3.5f, 3, 3, 0}},
                             // A constructor takes a matrix's components row by row.
                             PixelCase{"ConstructorsFlattenTheirArguments",
                                       R"(
float4 x : register(c0);
float4 main() : COLOR {
    float2x2 m = float2x2(x.x, 2, float2(3, x.y));
    return float4(m);
}
)",
                                       {{0, {1, 4, 0, 0}}},
                                       {1, 2, 3, 4}},
                             PixelCase{"UninitializedLocalsAreZero",
                                       R"(
float4 main() : COLOR { float4 v; v.x = 1; float a[2]; return float4(v.xy, a[1], v.w); }
)",
                                       {},
                                       {1, 0, 0, 0}},
                             PixelCase{"StaticsStartOnceAndKeepTheirValue",
                                       R"(
static float base = 2;
static float untouched;
float counter() { static float n = 10; n += 1; return n; }
float4 main() : COLOR { return float4(counter(), counter(), base, untouched); }
)",
                                       {},
                                       {11, 12, 2, 0}}),
                         [](const ::testing::TestParamInfo<PixelCase>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(
    Matrices, LoweredPixelTest,
    ::testing::Values(
        // Columns in c0..c2: m = [[1, 4, 7], [2, 5, 8], [3, 6, 9]], v = (1, 0, 2).
        // mul(v, m) = (7, 16, 25); mul(m, v) = (15, 18, 21).
        PixelCase{"MulWithAColumnMajorUniform",
                  R"(
float3x3 m : register(c0);
float3 v : register(c4);
float4 main() : COLOR { return float4(mul(v, m).xy, mul(m, v).xy); }
)",
                  {{0, {1, 2, 3, 0}}, {1, {4, 5, 6, 0}}, {2, {7, 8, 9, 0}}, {4, {1, 0, 2, 0}}},
                  {7, 16, 15, 18}},
        // Rows in c0, c1: (1, 2, 3), (4, 5, 6); v = (1, 10).
        PixelCase{"MulWithARowMajorUniform",
                  R"(
row_major float2x3 m : register(c0);
float2 v : register(c4);
float4 main() : COLOR { return float4(mul(v, m).xz, mul(m, float3(1, 0, 1))); }
)",
                  {{0, {1, 2, 3, 0}}, {1, {4, 5, 6, 0}}, {4, {1, 10, 0, 0}}},
                  {41, 63, 4, 10}},
        // [[1, 2], [3, 4]] * [[5, 6], [7, 8]] = [[19, 22], [43, 50]], from locals and
        // from column-major uniforms alike; transpose(a) * b = [[26, 30], [38, 44]].
        PixelCase{"MatrixProducts",
                  R"(
float2x2 ua : register(c0);
float2x2 ub : register(c2);
float4 main() : COLOR {
    float2x2 a = {1, 2, 3, 4};
    float2x2 b = {5, 6, 7, 8};
    float2x2 c = mul(a, b);
    float2x2 d = mul(ua, ub);
    float2x2 e = mul(transpose(ua), ub);
    return float4(c[0].x, c[1].y, d[1].x, e[0].y + 1000 * e[1].x);
}
)",
                  {{0, {1, 3, 0, 0}}, {1, {2, 4, 0, 0}}, {2, {5, 7, 0, 0}}, {3, {6, 8, 0, 0}}},
                  {19, 50, 43, 38030}},
        PixelCase{"Determinants",
                  R"(
float4 main() : COLOR {
    float2x2 a = {1, 2, 3, 4};
    float3x3 b = {2, 0, 1, 1, 3, 2, 1, 1, 2};
    float4x4 c = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 1, 2, 3, 4};
    return float4(determinant(a), determinant(b), determinant(c), determinant(float1x1(5)));
}
)",
                  {},
                  {-2, 6, 24, 5}},
        PixelCase{"MatrixSwizzlesReadAndWrite",
                  R"(
float4 main() : COLOR {
    float3x3 m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    m._m01_m20 = float2(20, 70);
    return float4(m._12, m._31, m._m22, m[1][1]);
}
)",
                  {},
                  {20, 70, 9, 5}},
        // Column-major registers: c0 is column 0 = (1, 2, 3), c1 column 1 = (4, 5, 6).
        PixelCase{"ColumnMajorUniformRowsAndElements",
                  R"(
float3x2 m : register(c0);
float4 main() : COLOR { return float4(m[2], m._m01, m[1].x); }
)",
                  {{0, {1, 2, 3, 0}}, {1, {4, 5, 6, 0}}},
                  {3, 6, 4, 2}},
        PixelCase{"IntMatrixUniformTruncates",
                  R"(
int2x2 m : register(c0);
float4 main() : COLOR { return float4(m[0], m[1]); }
)",
                  {{0, {1.9f, -2.5f, 0, 0}}, {1, {3.5f, 4, 0, 0}}},
                  {1, 3, -2, 4}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Indexing, LoweredPixelTest,
    ::testing::Values(
        // Indices truncate, then clamp into the array or vector: 5 reads a[2], -3 reads v[0].
        PixelCase{"DynamicIndicesClampIntoRange",
                  R"(
float4 x : register(c0);
float4 main() : COLOR {
    float a[3] = {10, 20, 30};
    float4 v = float4(1, 2, 3, 4);
    return float4(a[x.x], a[x.y], v[x.z], v[x.w]);
}
)",
                  {{0, {1, 5, -3, 2.7f}}},
                  {20, 30, 1, 3}},
        PixelCase{"UniformArrayWithADynamicIndex",
                  R"(
float4 arr[3] : register(c0);
float2 k : register(c3);
float4 main() : COLOR { return float4(arr[k.x].x, arr[k.y].y, arr[1].z, 0); }
)",
                  {{0, {1, 5, 0, 0}}, {1, {2, 6, 7, 0}}, {2, {3, 8, 0, 0}}, {3, {1, 9, 0, 0}}},
                  {2, 8, 7, 0}},
        // l.a in c0; l.b (column-major 3x2) in c1, c2; l.c[0], l.c[1] in c3, c4.
        PixelCase{"StructUniformFieldsStartAtNewRegisters",
                  R"(
struct L { float2 a; float3x2 b; float4 c[2]; };
L l : register(c0);
float4 main() : COLOR { return float4(l.a.y, l.b[2].y, l.c[1].w, l.b._m10); }
)",
                  {{0, {1, 2, 0, 0}},
                   {1, {3, 4, 5, 0}},
                   {2, {6, 7, 8, 0}},
                   {3, {9, 0, 0, 0}},
                   {4, {10, 11, 12, 13}}},
                  {2, 8, 13, 4}},
        PixelCase{"IntAndBoolUniformsReadTheirFloats",
                  R"(
int2 i : register(c0);
bool b : register(c1);
bool z : register(c2);
float4 main() : COLOR { return float4(i, b, z); }
)",
                  {{0, {2.9f, -2.9f, 0, 0}}, {1, {0.5f, 0, 0, 0}}},
                  {2, -2, 1, 0}},
        // Element i - 10 of an array of structs, then element j - 10 of its field.
        PixelCase{"NestedDynamicIndicesIntoStructArrays",
                  R"(
float2 x : register(c0);
float4 main() : COLOR {
    struct { float a; float b[3]; } apples[3] = {42, 0, 1, 2, 42, 3, 4, 5, 42, 6, 7, 8};
    return apples[x.x - 10].b[x.y - 10] + apples[2].a * 0;
}
)",
                  {{0, {11, 12, 0, 0}}},
                  {5, 5, 5, 5}},
        PixelCase{"StaticConstTableLookup",
                  R"(
static const float3 colours[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
float x : register(c0);
float4 main() : COLOR { return float4(colours[x], 1); }
)",
                  {{0, {2, 0, 0, 0}}},
                  {0, 0, 1, 1}},
        PixelCase{"MatricesInAStructArray",
                  R"(
struct T { float2x2 m; float k; };
float2 x : register(c0);
float4 main() : COLOR {
    T t[2];
    t[0].m = float2x2(1, 2, 3, 4); t[1].m = float2x2(5, 6, 7, 8);
    t[0].k = 0; t[1].k = 9;
    return float4(t[x.x].m[x.y], t[x.x].k, t[1].m._m10);
}
)",
                  {{0, {1, 1, 0, 0}}},
                  {7, 8, 9, 7}},
        PixelCase{"MatrixRowsWithADynamicIndex",
                  R"(
float x : register(c0);
float4 main() : COLOR {
    float4x4 m = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return m[x];
}
)",
                  {{0, {2, 0, 0, 0}}},
                  {8, 9, 10, 11}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Calls, LoweredPixelTest,
    ::testing::Values(
        // a = 3.7 stores 3 into the int, read back as 3; b doubles in place.
        PixelCase{"OutAndInoutParameters",
                  R"(
void f(out int a, inout float2 b) { a = 3.7; b *= 2; }
float4 main() : COLOR { float o; float2 p = {1, 2}; f(o, p); return float4(o, p, 0); }
)",
                  {},
                  {3, 2, 4, 0}},
        // The cast is written through: the float4 result truncates into x.
        PixelCase{"OutArgumentThroughACast",
                  R"(
void f(out float4 o) { o = float4(-1.5, 1.5, 2.5, 0); }
float4 main() : COLOR { int4 x = 0; f((float4)x); return x; }
)",
                  {},
                  {-1, 1, 2, 0}},
        PixelCase{"EarlyReturns",
                  R"(
float pick(float v) { if (v < 0) return -1; if (v > 10) return 1; return 0; }
float4 main() : COLOR { return float4(pick(-5), pick(50), pick(5), 0); }
)",
                  {},
                  {-1, 1, 0, 0}},
        PixelCase{"ReturnInsideALoop",
                  R"(
float first(float4 v) { for (int i = 0; i < 4; i++) { if (v[i] > 2) return i; } return -1; }
float4 main() : COLOR { return float4(first(float4(1, 3, 5, 0)), first(0), 0, 0); }
)",
                  {},
                  {1, -1, 0, 0}},
        // The return leaves both loops; what follows the loops runs only without it.
        PixelCase{"ReturnFromNestedLoops",
                  R"(
static float after = 0;
float find(float target) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            if (i * 3 + j == target) return i * 10 + j;
    after += 1;
    return -1;
}
float4 main() : COLOR { return float4(find(5), find(20), after, 0); }
)",
                  {},
                  {12, -1, 1, 0}},
        // The index runs first: next() gives 11 there, then 12 for the object indexed.
        PixelCase{"IndexBeforeObject",
                  R"(
static float counter = 0;
float4 next() { counter += 1; return float4(10, 20, 30, 40) + counter; }
float4 main() : COLOR { return next()[next().x - 11]; }
)",
                  {},
                  {12, 12, 12, 12}},
        PixelCase{"ArgumentsOfTheSameFunctionNest",
                  R"(
float twice(float v) { return v * 2; }
float add(float a, float b) { return a + b; }
float4 main() : COLOR { return float4(add(twice(1), twice(twice(3))), twice(add(1, 2)), 0, 0); }
)",
                  {},
                  {14, 6, 0, 0}},
        PixelCase{"StructReturnedEarly",
                  R"(
struct R { float a; float2 b; };
R make(float v) {
    R r; r.a = v; r.b = float2(1, 2);
    if (v > 0) return r;
    r.b = -r.b;
    return r;
}
float4 main() : COLOR { R p = make(1); R q = make(-1); return float4(p.b, q.b); }
)",
                  {},
                  {1, 2, -1, -2}},
        PixelCase{"InoutStructParameter",
                  R"(
struct S { float4 c; int n; };
void bump(inout S s) { s.c += 1; s.n++; }
float4 main() : COLOR { S s = {1, 2, 3, 4, 5}; bump(s); bump(s); return s.c * s.n; }
)",
                  {},
                  {21, 28, 35, 42}},
        // a is 1, 2, 3 and b twice that; sum is 2 + 4 + 6.
        PixelCase{"OutParametersInsideALoop",
                  R"(
void advance(inout float a, out float b) { a += 1; b = a * 2; }
float4 main() : COLOR {
    float a = 0, b = 0, sum = 0;
    for (int i = 0; i < 3; i++) { advance(a, b); sum += b; }
    return float4(a, b, sum, 0);
}
)",
                  {},
                  {3, 6, 12, 0}},
        // The lookups return their coordinate with the sampler's index in w: a is 0, b is 1.
        PixelCase{"SamplerParameters",
                  R"(
sampler2D a : register(s1);
sampler2D b : register(s0);
float4 look(sampler2D s, float2 uv) { return tex2D(s, uv); }
float4 main() : COLOR { return look(a, float2(1, 2)) + look(b, float2(3, 4)) * 10; }
)",
                  {},
                  {31, 42, 0, 10}},
        // Array parameters of the same component count take the components in order.
        PixelCase{"ArrayParameterOfAnotherShape",
                  R"(
float fun(float a[2][3]) { return 100 * a[0][0] + 10 * a[1][0] + a[1][2]; }
float4 main() : COLOR { float f[6] = {7, 8, 9, 0, 1, 2}; return fun(f); }
)",
                  {},
                  {702, 702, 702, 702}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ControlFlow, LoweredPixelTest,
    ::testing::Values(
        // while: 1 + 3 + 4 + 5 (2 is skipped); do-while runs to 12; the odd n add to 9.
        PixelCase{"LoopsWithContinue",
                  R"(
float4 main() : COLOR {
    float s = 0; int i = 0;
    while (i < 5) { i++; if (i == 2) continue; s += i; }
    int k = 0;
    do { k += 3; } while (k < 10);
    int n = 0; int m = 0;
    do { n++; if (n % 2 == 0) continue; m += n; } while (n < 5);
    return float4(s, k, m, i);
}
)",
                  {},
                  {13, 12, 9, 5}},
        PixelCase{"ForStepRunsOnContinueAndTheCounterStaysVisible",
                  R"(
float4 main() : COLOR {
    float s = 0;
    for (int i = 0; i < 6; i++) { if (i == 3) continue; if (i == 5) break; s += i; }
    return float4(s, i, 0, 0);
}
)",
                  {},
                  {7, 5, 0, 0}},
        // A continue before the switch skips i = 7; the switch's breaks leave only the switch.
        PixelCase{"SwitchInsideALoopWithBreaks",
                  R"(
float walk(int limit) {
    float s = 0;
    for (int i = 0; i < 10; i++) {
        if (i == 7) continue;
        switch (i) {
            case 1: s += 1000; break;
            case 3: s += 100; break;
            case 5: s += 50; break;
            default: s += i; break;
        }
        if (i >= limit) break;
    }
    return s;
}
float4 main() : COLOR { return float4(walk(10), walk(2), 0, 0); }
)",
                  {},
                  {1179, 1002, 0, 0}},
        // Windows runs an [unroll(n)] loop at most n times.
        PixelCase{"UnrollCountLimitsTheIterations",
                  R"(
float4 main() : COLOR { int i; [unroll(3)] for (i = 0; i < 10; i++) {} return i; }
)",
                  {},
                  {3, 3, 3, 3}},
        PixelCase{"SwitchWithoutFallthrough",
                  R"(
float4 x : register(c0);
float classify(int s) {
    float r = 0;
    switch (s) { case 0: r = 10; break; case 1: case 2: r = 20; break; default: r = 30; break; }
    return r;
}
float4 main() : COLOR { return float4(classify(x.x), classify(x.y), classify(x.z), classify(x.w)); }
)",
                  {{0, {0, 2, 5, 1}}},
                  {10, 20, 30, 20}},
        // Labels with no statements share the case after them, default among them.
        PixelCase{"SwitchLabelsSharingACase",
                  R"(
float4 x : register(c0);
float fall(int s) {
    float r = 0;
    switch (s) { case 0: r += 1; break; case 2: default: case 4: r += 1000; break; case 1: r += 10; break; }
    return r;
}
float4 main() : COLOR { return float4(fall(x.x), fall(x.y), fall(x.z), fall(x.w)); }
)",
                  {{0, {0, 1, 2, 7}}},
                  {1, 10, 1000, 1000}},
        // The code after `if (true) break;` never runs.
        PixelCase{"SwitchBreakInsideAnIf",
                  R"(
float4 x : register(c0);
float mid(int s, float c) {
    float r = 1;
    switch (s) { case 0: if (c > 0) break; r = 5; if (true) break; r = 9; default: r += 10; break; }
    return r;
}
float4 main() : COLOR { return float4(mid(x.x, 1), mid(x.x, -1), mid(x.y, 1), 0); }
)",
                  {{0, {0, 3, 0, 0}}},
                  {1, 5, 11, 0}},
        PixelCase{"ReturnFromTheEntryInsideALoop",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { for (int i = 0; i < 10; i++) { if (i == x.x) return i; } return -1; }
)",
                  {{0, {4, 0, 0, 0}}},
                  {4, 4, 4, 4}},
        PixelCase{"ClipDiscardsWhereAComponentIsNegative",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { clip(x.xy); return 1; }
)",
                  {{0, {1, -1, 0, 0}}},
                  {1, 1, 1, 1},
                  {},
                  true},
        PixelCase{"ClipKeepsNonNegativeComponents",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { clip(x.xy); if (x.z > 0) discard; return 1; }
)",
                  {{0, {1, 0, 0, 0}}},
                  {1, 1, 1, 1},
                  {},
                  false}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Intrinsics, LoweredPixelTest,
    ::testing::Values(
        // lit(0.5, 0.25, 2) = (1, 0.5, 0.25^2, 1); a light from behind gives no specular.
        PixelCase{"Lit",
                  R"(
float4 x : register(c0);
float4 main() : COLOR { return lit(x.x, x.y, x.z) + lit(-1, 0.5, 2) * 10; }
)",
                  {{0, {0.5f, 0.25f, 2, 0}}},
                  {11, 0.5f, 0.0625f, 11}},
        PixelCase{"SincosModfFrexpLdexp",
                  R"(
float4 main() : COLOR {
    float s, c; sincos(0, s, c);
    float ip; float fraction = modf(-2.75, ip);
    float e; float m = frexp(12, e);
    return float4(s + 10 * c, fraction + 10 * ip, m + 10 * e, ldexp(1.5, 3));
}
)",
                  {},
                  {10, -20.75f, 40.75f, 12}},
        // The colour's bytes in BGRA order: (0.3, 0.2, 0.1, 0.4) * 255.001953, truncated.
        PixelCase{"D3DCOLORtoUBYTE4",
                  R"(
float4 main() : COLOR { return D3DCOLORtoUBYTE4(float4(0.1, 0.2, 0.3, 0.4)); }
)",
                  {},
                  {76, 51, 25, 102}},
        PixelCase{"AnglesAnyAndAll",
                  R"(
float4 x : register(c0);
float4 main() : COLOR {
    return float4(radians(180), degrees(x.x), any(float3(0, 0, x.y)), all(float2(1, x.z)));
}
)",
                  {{0, {1.5707964f, 0.5f, 0, 0}}},
                  {3.14159265f, 90, 1, 0}},
        // Component-wise intrinsics take a matrix row by row: step(0.75, m) is m >= 0.75.
        PixelCase{"ComponentwiseIntrinsicsOnMatrices",
                  R"(
float4 x : register(c0);
float4 main() : COLOR {
    float2x2 m = step(0.75, float2x2(x.x, x.y, x.z, x.w));
    return float4(m[0], m[1]);
}
)",
                  {{0, {0.5f, 2, 0.75f, 0}}},
                  {0, 1, 1, 0}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(EntryPoint, LoweredPixelTest,
                         ::testing::Values(PixelCase{"InputSemanticsIgnoreCase",
                                                     R"(
float4 main(float2 a : texcoord1, float2 p : vpos, float face : VFace) : COLOR {
    return float4(a, p.y, face);
}
)",
                                                     {},
                                                     {0.25f, 0.5f, 7, -1},
                                                     {{"texcoord1", {0.25f, 0.5f, 0, 0}},
                                                      {"vpos", {3, 7, 0, 0}},
                                                      {"vface", {-1, 0, 0, 0}}}},
                                           PixelCase{"StructInputsAndAWrittenInput",
                                                     R"(
struct In { float4 tint : COLOR0; float2 uv : TEXCOORD; };
float4 main(In i, float4 p : SV_Position) : COLOR { i.uv *= 2; return float4(i.uv, i.tint.z, p.x); }
)",
                                                     {},
                                                     {0.5f, 1, 3, 10},
                                                     {{"texcoord0", {0.25f, 0.5f, 0, 0}},
                                                      {"color0", {1, 2, 3, 4}},
                                                      {"vpos", {10, 20, 0, 0}}}},
                                           PixelCase{"OutParameterAndReturnValueBothWrite",
                                                     R"(
float4 main(out float4 second : COLOR1, out float depth : DEPTH) : COLOR0 {
    second = 5; depth = 0.25; return 1;
}
)",
                                                     {},
                                                     {1, 1, 1, 1}}),
                         [](const ::testing::TestParamInfo<PixelCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- Outputs beyond COLOR0 ----

TEST(LoweringOutputs, StructOutputsWriteEachSemantic) {
    const Lowered lowered = LowerSource(R"(
struct Out { float4 second : COLOR1; float depth : DEPTH; float4 first : SV_Target0; };
Out main() { Out o; o.first = 1; o.second = float4(5, 6, 7, 8); o.depth = 0.125; return o; }
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    EXPECT_EQ(lowered.program.color_outputs, 0x3u);
    EXPECT_TRUE(lowered.program.writes_depth);
    testing::PixelRun run;
    testing::Evaluator(lowered.program).Run(&run);
    ASSERT_TRUE(run.ok) << run.problem;
    EXPECT_EQ(run.colors[0], (Float4{1, 1, 1, 1}));
    EXPECT_EQ(run.colors[1], (Float4{5, 6, 7, 8}));
    EXPECT_FLOAT_EQ(run.depth, 0.125f);
}

// ---- Uniform layout ----

struct LayoutCase {
    const char* name;
    const char* hlsl;  // declares the uniform `u` (and whatever else), and reads it
    uint32_t register_count;
    int32_t explicit_register;
    ir::Scalar scalar;
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class UniformLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(UniformLayoutTest, TakesTheRegistersWindowsGivesIt) {
    const LayoutCase& c = GetParam();
    const Lowered lowered = LowerSource(c.hlsl);
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    const ir::Uniform* found = nullptr;
    for (const ir::Uniform& uniform : lowered.program.uniforms)
        if (uniform.name == "u") found = &uniform;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->register_count, c.register_count);
    EXPECT_EQ(found->explicit_register, c.explicit_register);
    EXPECT_EQ(found->scalar, c.scalar);
}

INSTANTIATE_TEST_SUITE_P(
    Globals, UniformLayoutTest,
    ::testing::Values(
        LayoutCase{"Vector", "float3 u; float4 main() : COLOR { return u.x; }", 1, -1,
                   ir::Scalar::kFloat},
        LayoutCase{"ColumnMajorMatrixTakesItsColumns",
                   "float4x4 u; float4 main() : COLOR { return u[0]; }", 4, -1, ir::Scalar::kFloat},
        LayoutCase{"ColumnMajorThreeByTwo", "float3x2 u; float4 main() : COLOR { return u[0].x; }",
                   2, -1, ir::Scalar::kFloat},
        LayoutCase{"RowMajorTakesItsRows",
                   "row_major float2x4 u; float4 main() : COLOR { return u[0]; }", 2, -1,
                   ir::Scalar::kFloat},
        LayoutCase{"ArrayElementsTakeWholeRegisters",
                   "float2 u[3]; float4 main() : COLOR { return u[1].x; }", 3, -1,
                   ir::Scalar::kFloat},
        LayoutCase{"ArrayOfMatrices", "float4x3 u[2]; float4 main() : COLOR { return u[1][0].x; }",
                   6, -1, ir::Scalar::kFloat},
        // a: 1, b (3x2 column-major): 2, c[2]: 2.
        LayoutCase{"StructFieldsStartAtNewRegisters", R"(
struct S { float2 a; float3x2 b; float4 c[2]; };
S u;
float4 main() : COLOR { return u.c[0]; }
)",
                   5, -1, ir::Scalar::kFloat},
        LayoutCase{"ExplicitRegister",
                   "float4 u : register(c5); float4 main() : COLOR { return u; }", 1, 5,
                   ir::Scalar::kFloat},
        LayoutCase{"ExplicitRegisterWithAnOffset",
                   "float4 u : register(c2[3]); float4 main() : COLOR { return u; }", 1, 5,
                   ir::Scalar::kFloat},
        LayoutCase{"IntKeepsItsKind", "int2 u; float4 main() : COLOR { return u.x; }", 1, -1,
                   ir::Scalar::kInt},
        LayoutCase{"BoolArray", "bool u[4]; float4 main() : COLOR { return u[2]; }", 4, -1,
                   ir::Scalar::kBool},
        LayoutCase{"EntryUniformParameter",
                   "float4 main(uniform float2x2 u : register(c3)) : COLOR { return u[0].x; }", 2,
                   3, ir::Scalar::kFloat}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(UniformLayout, EveryUniformIsListedInDeclarationOrder) {
    const Lowered lowered = LowerSource(R"(
float4 first; float unused; static float hidden = 1; float4 last;
float4 main() : COLOR { return first + last; }
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    const auto& uniforms = lowered.program.uniforms;
    ASSERT_EQ(uniforms.size(), 3u);
    EXPECT_EQ(uniforms[0].name, "first");
    EXPECT_EQ(uniforms[1].name, "unused");
    EXPECT_EQ(uniforms[2].name, "last");
    for (uint32_t i = 0; i < uniforms.size(); ++i) EXPECT_EQ(uniforms[i].declaration_order, i);
}

TEST(UniformLayout, DynamicIndexReachesTheWholeArrayOnly) {
    // a.dyn[idx]: element stride 1 register, 5 elements; the field after it is out of reach.
    const Lowered lowered = LowerSource(R"(
float idx : register(c9);
struct { float unused0; float dyn[5]; float after; } a;
float4 main() : COLOR { return a.dyn[idx]; }
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    size_t indexed = 0;
    CountOps(lowered.program, [&](const ir::Instruction& in) {
        if (in.op == ir::Op::kLoadUniform && !in.operands.empty()) {
            ++indexed;
            EXPECT_EQ(in.register_offset, 1u);
            EXPECT_EQ(in.index_stride, 1u);
            EXPECT_EQ(in.index_limit, 5u);
        }
        return false;
    });
    EXPECT_EQ(indexed, 1u);
}

TEST(UniformLayout, StructArrayIndexStepsByTheStructsRegisters) {
    // P takes 3 registers: a, then m's two columns. ps[i].m[1].y is m11: column 1, row 1.
    const Lowered lowered = LowerSource(R"(
struct P { float4 a; float2x2 m; };
P ps[3] : register(c0);
float i : register(c9);
float4 main() : COLOR { return ps[i].m[1].y; }
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    size_t indexed = 0;
    CountOps(lowered.program, [&](const ir::Instruction& in) {
        if (in.op == ir::Op::kLoadUniform && !in.operands.empty()) {
            ++indexed;
            EXPECT_EQ(in.register_offset, 2u);
            EXPECT_EQ(in.index_stride, 3u);
            EXPECT_EQ(in.index_limit, 3u);
            EXPECT_EQ(in.components[0], 1);
        }
        return false;
    });
    EXPECT_EQ(indexed, 1u);
    testing::PixelRun run;
    run.registers[8] = {0, 7, 0, 0};  // ps[2]'s column 1
    run.registers[9] = {2, 0, 0, 0};
    testing::Evaluator(lowered.program).Run(&run);
    ASSERT_TRUE(run.ok) << run.problem;
    EXPECT_EQ(run.colors[0], (Float4{7, 7, 7, 7}));
}

TEST(EntryInputs, OneInputPerSemanticAtTheWidestRead) {
    const Lowered lowered = LowerSource(R"(
float4 main(float2 a : TEXCOORD0, float4 b : texcoord, float c : COLOR1, float4 p : SV_Position) : COLOR {
    return float4(a + b.zw, c, p.x);
}
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    const auto& inputs = lowered.program.inputs;
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].semantic, ir::Input::Semantic::kTexcoord);
    EXPECT_EQ(inputs[0].index, 0u);
    EXPECT_EQ(inputs[0].type.width, 4);
    EXPECT_EQ(inputs[1].semantic, ir::Input::Semantic::kColor);
    EXPECT_EQ(inputs[1].index, 1u);
    EXPECT_EQ(inputs[1].type.width, 1);
    EXPECT_EQ(inputs[2].semantic, ir::Input::Semantic::kPosition);
    EXPECT_EQ(inputs[2].type.width, 4);
}

TEST(UniformLayout, IntInAnIntegerRegisterBoundsALoopAndReadsZeroWithAWarning) {
    const Lowered lowered = LowerSource(R"(
int count : register(i0);
float4 main() : COLOR { float n = 0; for (int i = 0; i < count; i++) n++; return n; }
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    EXPECT_NE(lowered.messages.find("main.fx(2,5): warning: 'count' is in an integer or boolean "
                                    "register, which the host never sets; it reads 0"),
              std::string::npos)
        << lowered.messages;
    EXPECT_TRUE(lowered.program.uniforms.empty());
}

// ---- Samplers ----

TEST(Samplers, DimensionCountAndRegisterComeFromTheDeclarationAndItsUse) {
    const Lowered lowered = LowerSource(R"(
sampler plain;
samplerCUBE cube : register(s4);
sampler2D many[3] : register(s1);
float4 main(float2 uv : TEXCOORD0) : COLOR {
    return tex2D(plain, uv) + texCUBE(cube, float3(uv, 1)) + tex2D(many[2], uv);
}
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    const auto& samplers = lowered.program.samplers;
    ASSERT_EQ(samplers.size(), 3u);
    EXPECT_EQ(samplers[0].dim, ir::SamplerDim::k2D);
    EXPECT_EQ(samplers[0].explicit_register, -1);
    EXPECT_EQ(samplers[1].dim, ir::SamplerDim::kCube);
    EXPECT_EQ(samplers[1].explicit_register, 4);
    EXPECT_EQ(samplers[2].count, 3u);
    EXPECT_EQ(samplers[2].explicit_register, 1);
    testing::PixelRun run;
    run.inputs["texcoord0"] = {0.25f, 0.5f, 0, 0};
    testing::Evaluator(lowered.program).Run(&run);
    ASSERT_TRUE(run.ok) << run.problem;
    // Each lookup returns its coordinate with the sampler (+ 10 x element) in w:
    // (0.25, 0.5, 0, 0) + (0.25, 0.5, 1, 1) + (0.25, 0.5, 0, 2 + 20).
    EXPECT_EQ(run.colors[0], (Float4{0.75f, 1.5f, 1, 23}));
}

struct SampleCase {
    const char* name;
    const char* call;  // on sampler s (or texture t with sampler ss) and uv (float4)
    ir::SampleKind kind;
    Float4 coordinate;  // what the lookup receives, for uv = (0.25, 0.5, 0.75, 2)
};

void PrintTo(const SampleCase& c, std::ostream* out) { *out << c.name; }

class SampleKindTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleKindTest, LowersToItsKindAndCoordinate) {
    const SampleCase& c = GetParam();
    const Lowered lowered = LowerSource(std::string(R"(
sampler s;
Texture2D t;
SamplerState ss;
float4 uv : register(c0);
float4 main() : COLOR { return )") + c.call +
                                        "; }");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    std::vector<ir::SampleKind> kinds;
    CountOps(lowered.program, [&](const ir::Instruction& in) {
        if (in.op == ir::Op::kSample) kinds.push_back(in.sample);
        return false;
    });
    EXPECT_EQ(kinds, std::vector<ir::SampleKind>{c.kind});
    testing::PixelRun run;
    run.registers[0] = {0.25f, 0.5f, 0.75f, 2};
    testing::Evaluator(lowered.program).Run(&run);
    ASSERT_TRUE(run.ok) << run.problem;
    const Float4 got = run.colors[0];
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.coordinate[i]) << "component " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, SampleKindTest,
    ::testing::Values(
        SampleCase{"Plain", "tex2D(s, uv.xy)", ir::SampleKind::kPlain, {0.25f, 0.5f, 0, 0}},
        SampleCase{"Lod", "tex2Dlod(s, uv)", ir::SampleKind::kLod, {0.25f, 0.5f, 0.75f, 2}},
        SampleCase{"Bias", "tex2Dbias(s, uv)", ir::SampleKind::kBias, {0.25f, 0.5f, 0.75f, 2}},
        SampleCase{"Proj", "tex2Dproj(s, uv)", ir::SampleKind::kProj, {0.25f, 0.5f, 0.75f, 2}},
        SampleCase{"GradFunction",
                   "tex2Dgrad(s, uv.xy, uv.zw, uv.xy)",
                   ir::SampleKind::kGrad,
                   {0.25f, 0.5f, 0, 0}},
        SampleCase{"FourArgumentsAreGrad",
                   "tex2D(s, uv.xy, uv.zw, uv.xy)",
                   ir::SampleKind::kGrad,
                   {0.25f, 0.5f, 0, 0}},
        // 1D lookups sample a texture one texel high at v = 0.5.
        SampleCase{"OneDimensional", "tex1D(s, uv.x)", ir::SampleKind::kPlain, {0.25f, 0.5f, 0, 0}},
        SampleCase{
            "OneDimensionalLod", "tex1Dlod(s, uv)", ir::SampleKind::kLod, {0.25f, 0.5f, 0, 2}},
        // t with ss is a sampler of its own, sampler 2 after s and ss: the lookup adds 2 to w.
        SampleCase{
            "MethodSample", "t.Sample(ss, uv.xy)", ir::SampleKind::kPlain, {0.25f, 0.5f, 0, 2}},
        SampleCase{"MethodLevelTakesTheLodInW",
                   "t.SampleLevel(ss, uv.xy, uv.w)",
                   ir::SampleKind::kLod,
                   {0.25f, 0.5f, 0, 4}}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// ---- The IR itself ----

struct TextCase {
    const char* name;
    const char* hlsl;
    const char* ir;  // PrintProgram's text
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class IrTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(IrTextTest, PrintsAsWrittenByHand) {
    const TextCase& c = GetParam();
    const Lowered lowered = LowerSource(c.hlsl);
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    EXPECT_EQ(ir::PrintProgram(lowered.program), c.ir);
}

INSTANTIATE_TEST_SUITE_P(
    Small, IrTextTest,
    ::testing::Values(
        // The literal is converted and broadcast as constants; the uniform reads as float.
        TextCase{"UniformTimesAConstant",
                 "float4 c : register(c0);\nfloat4 main() : COLOR { return c * 2; }",
                 "uniform u0 'c' f32 regs=1 c0\n"
                 "var v0 'color0' f32x4 output color0\n"
                 "%0 = const.f32x4 2, 2, 2, 2\n"
                 "%1 = uniform.f32x4 u0\n"
                 "%2 = mul.f32x4 %1, %0\n"
                 "store v0 %2\n"},
        // One early return and a final one: the rest goes to the else branch, no flag.
        TextCase{"EarlyReturnMovesTheRestIntoElse",
                 "float4 x : register(c0);\n"
                 "float pick(float v) { if (v < 0) return -1; return v; }\n"
                 "float4 main() : COLOR { return pick(x.x); }",
                 "uniform u0 'x' f32 regs=1 c0\n"
                 "var v0 'color0' f32x4 output color0\n"
                 "var v1 'result' f32\n"
                 "%0 = const.f32 0\n"
                 "%1 = const.f32 -1\n"
                 "%2 = uniform.f32 u0.x\n"
                 "%3 = lt.bool %2, %0\n"
                 "if %3 {\n"
                 "  store v1 %1\n"
                 "} else {\n"
                 "  store v1 %2\n"
                 "}\n"
                 "%4 = load.f32 v1\n"
                 "%5 = broadcast.f32x4 %4\n"
                 "store v0 %5\n"},
        // for: init before the loop, the test first in the body, the step continuing.
        TextCase{"ForLoop",
                 "float4 x : register(c0);\n"
                 "float4 main() : COLOR { float s = 0; [unroll] for (int i = 0; i < 4; i++) s += "
                 "x.x; return s; }",
                 "uniform u0 'x' f32 regs=1 c0\n"
                 "var v0 'color0' f32x4 output color0\n"
                 "var v1 's' f32\n"
                 "var v2 'i' i32\n"
                 "%0 = const.i32 0\n"
                 "%1 = const.f32 0\n"
                 "%2 = const.i32 4\n"
                 "%3 = const.i32 1\n"
                 "store v1 %1\n"
                 "store v2 %0\n"
                 "loop unroll {\n"
                 "  %4 = load.i32 v2\n"
                 "  %5 = lt.bool %4, %2\n"
                 "  %6 = not.bool %5\n"
                 "  if %6 {\n"
                 "    break\n"
                 "  }\n"
                 "  %7 = uniform.f32 u0.x\n"
                 "  %8 = load.f32 v1\n"
                 "  %9 = add.f32 %8, %7\n"
                 "  store v1 %9\n"
                 "} continuing {\n"
                 "  %10 = load.i32 v2\n"
                 "  %11 = add.i32 %10, %3\n"
                 "  store v2 %11\n"
                 "}\n"
                 "%12 = load.f32 v1\n"
                 "%13 = broadcast.f32x4 %12\n"
                 "store v0 %13\n"},
        TextCase{"FlattenedIfAndDiscard",
                 "float4 x : register(c0);\n"
                 "float4 main() : COLOR { [flatten] if (x.x > 0) discard; return x; }",
                 "uniform u0 'x' f32 regs=1 c0\n"
                 "var v0 'color0' f32x4 output color0\n"
                 "may_discard\n"
                 "%0 = const.f32 0\n"
                 "%1 = uniform.f32 u0.x\n"
                 "%2 = gt.bool %1, %0\n"
                 "if flatten %2 {\n"
                 "  discard\n"
                 "}\n"
                 "%3 = uniform.f32x4 u0\n"
                 "store v0 %3\n"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// ---- Structure ----

TEST(LoweringStructure, EveryCallIsInlinedOnce) {
    const Lowered lowered = LowerSource(R"(
float wave(float v) { return sin(v); }
float4 x : register(c0);
float4 main() : COLOR { return float4(wave(x.x), wave(x.y), wave(wave(x.z)), 0); }
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    EXPECT_EQ(CountOps(lowered.program,
                       [](const ir::Instruction& in) {
                           return in.op == ir::Op::kIntrinsic &&
                                  in.intrinsic == ir::Intrinsic::kSin;
                       }),
              4u);
    EXPECT_EQ(CheckWellFormed(lowered.program), "");
}

TEST(LoweringStructure, ValuesThatNeverChangeNeedNoVariables) {
    // in parameters and locals that are never written are their values.
    const Lowered lowered = LowerSource(R"(
float4 x : register(c0);
float3 shade(float3 n, float3 l) { float d = saturate(dot(n, l)); float3 c = d * n; return c; }
float4 main(float2 uv : TEXCOORD0) : COLOR {
    float3 n = normalize(x.xyz);
    return float4(shade(n, float3(uv, 1)), 1);
}
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    ASSERT_EQ(lowered.program.variables.size(), 1u);  // the output
    EXPECT_EQ(lowered.program.variables[0].role, ir::Variable::Role::kOutput);
}

struct FlagCase {
    const char* name;
    const char* function;  // a user function `f`, called once from main
    bool needs_flag;
};

void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

class ReturnFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ReturnFlagTest, FlagOnlyWhereARetunCannotBeStructured) {
    const FlagCase& c = GetParam();
    const Lowered lowered = LowerSource(std::string(c.function) +
                                        "\nfloat4 x : register(c0);\n"
                                        "float4 main() : COLOR { return f(x.x); }");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    EXPECT_EQ(HasVariableNamed(lowered.program, "returned"), c.needs_flag)
        << ir::PrintProgram(lowered.program);
    EXPECT_EQ(CheckWellFormed(lowered.program), "");
}

INSTANTIATE_TEST_SUITE_P(
    Returns, ReturnFlagTest,
    ::testing::Values(
        FlagCase{"SingleFinalReturn", "float f(float v) { float w = v * 2; return w; }", false},
        FlagCase{"ReturnsInBothBranches",
                 "float f(float v) { if (v > 0) { return 1; } else { return 2; } }", false},
        FlagCase{
            "ChainOfEarlyReturns",
            "float f(float v) { if (v > 0) return 1; if (v < -1) return 2; v += 1; return v; }",
            false},
        FlagCase{"ReturnInALoop",
                 "float f(float v) { for (int i = 0; i < 4; i++) if (i > v) return i; return 0; }",
                 true},
        FlagCase{
            "ReturnNestedInAnIfThatContinues",
            "float f(float v) { if (v > 0) { if (v > 1) return 1; v = 3; } v += 1; return v; }",
            true}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// ---- Calls lowered once and copied ----

// A function `NAME` and a main that calls it through `F(`, after what they share.
// Lowered as written, the later calls copy the first one's ir; with one function
// per call (f0, f1, ...) every call is lowered from the syntax. Both must give
// the same program.
struct RepeatedCallCase {
    const char* name;
    const char* function;
    const char* main;
    const char* shared = "float4 x : register(c0);\n";
};

void PrintTo(const RepeatedCallCase& c, std::ostream* out) { *out << c.name; }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string OneFunctionPerCall(const RepeatedCallCase& c) {
    std::string main = c.main;
    std::string functions;
    size_t calls = 0;
    for (size_t at = main.find("F("); at != std::string::npos; at = main.find("F(", at)) {
        const std::string name = "f" + std::to_string(calls++);
        main.replace(at, 1, name);
        functions += ReplaceAll(c.function, "NAME", name) + "\n";
    }
    return c.shared + functions + main;
}

class RepeatedCallTest : public ::testing::TestWithParam<RepeatedCallCase> {};

TEST_P(RepeatedCallTest, CopiesLowerAsTheBodyWould) {
    const RepeatedCallCase& c = GetParam();
    const Lowered copied = LowerSource(c.shared + ReplaceAll(c.function, "NAME", "f") + "\n" +
                                       ReplaceAll(c.main, "F(", "f("));
    const Lowered lowered = LowerSource(OneFunctionPerCall(c));
    ASSERT_TRUE(copied.ok) << copied.messages;
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    EXPECT_EQ(CheckWellFormed(copied.program), "");
    EXPECT_EQ(ir::PrintProgram(copied.program), ir::PrintProgram(lowered.program));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RepeatedCallTest,
    ::testing::Values(
        RepeatedCallCase{"LocalsAndAReturnFlagInALoop",
                         "float NAME(float v) { float s = 0; for (int i = 0; i < 4; i++) {"
                         " s += v; if (s > 2) return s; } return -s; }",
                         "float4 main() : COLOR { float t = F(x.x) + F(x.y);"
                         " for (int k = 0; k < 3; k++) t += F(t); return t + F(x.z); }"},
        RepeatedCallCase{
            "ConstantAndRuntimeArguments",
            "float2 NAME(float a, float2 b) { return a < b.x ? b : float2(a, a * 2); }",
            "float4 main() : COLOR { return float4(F(1, x.xy) + F(x.z, float2(3, 4)),"
            " F(1, x.zw) + F(1, float2(0, 1))); }"},
        RepeatedCallCase{"OutAndInoutParameters",
                         "void NAME(float v, out float2 o, inout float acc) {"
                         " o = float2(v, -v); acc += v; }",
                         "float4 main() : COLOR { float2 a; float2 b; float acc = x.w;"
                         " F(x.x, a, acc); F(acc, b, acc); return float4(a + b, acc, 0); }"},
        RepeatedCallCase{"ArgumentReturnedAsItIsAndRepeated",
                         "float3 NAME(float3 p, float3 q) { return p; }",
                         "float4 main() : COLOR { float3 v = x.xyz;"
                         " return float4(F(v, v) + F(x.yzw, v), 1); }"},
        RepeatedCallCase{"SamplerParameters",
                         "float4 NAME(sampler2D s, float2 uv) { return tex2D(s, uv * 2); }",
                         "float4 main(float2 uv : TEXCOORD0) : COLOR {"
                         " return F(one, uv) + F(two, uv) + F(one, uv.yx); }",
                         "sampler2D one : register(s0);\nsampler2D two : register(s1);\n"},
        RepeatedCallCase{"NestedCallsAndStatics",
                         "float NAME(float v) { scale += 1; return twice(v) + twice(v + 1); }",
                         "float4 main() : COLOR { return F(x.x) * F(F(x.y)); }",
                         "float4 x : register(c0);\nstatic float scale = 2;\n"
                         "float twice(float v) { return v * scale; }\n"},
        // The flag's initializer goes in before the body of h lowered first.
        RepeatedCallCase{"ReturnFlagGoesInBeforeACopiedBody",
                         "float NAME(float v) { float a = h(v); for (int i = 0; i < 3; i++)"
                         " if (a > i) return a; return h(a + 1); }",
                         "float4 main() : COLOR { return F(x.x) + F(x.y); }",
                         "float4 x : register(c0);\n"
                         "float h(float v) { float w = v; w *= w; return w + 1; }\n"}),
    [](const ::testing::TestParamInfo<RepeatedCallCase>& info) {
        return std::string(info.param.name);
    });

TEST(RepeatedCalls, CopiesStandWhereTheBodyDoes) {
    // An early return first: its condition is lowered before the if sets its
    // place, yet at the condition's own place, in the first call and the copies.
    const Lowered lowered = LowerSource(
        "float4 x : register(c0);\n"
        "float f(float v) { if (v < 0) return -v; return v * 2; }\n"
        "float4 main() : COLOR {\n"
        "    float a = f(x.x);\n"
        "    float b = f(x.y);\n"
        "    float c = f(x.z);\n"
        "    return float4(a, b, c, 0); }\n");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    std::vector<uint32_t> lines;
    std::function<void(const ir::Block&)> walk = [&](const ir::Block& block) {
        for (const ir::Node& node : block) {
            if (node.kind == ir::Node::Kind::kInstruction && node.instruction.op == ir::Op::kLess)
                lines.push_back(node.instruction.where.line);
            if (node.if_node) {
                walk(node.if_node->then_block);
                walk(node.if_node->else_block);
            }
        }
    };
    walk(lowered.program.body);
    EXPECT_EQ(lines, (std::vector<uint32_t>{2, 2, 2}));
}

// ---- Errors lowering finds ----

struct ErrorCase {
    const char* name;
    const char* hlsl;
    const char* message;  // a line of the messages
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class LoweringErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LoweringErrorTest, ReportsAtTheConstruct) {
    const ErrorCase& c = GetParam();
    const Lowered lowered = LowerSource(c.hlsl);
    EXPECT_FALSE(lowered.ok);
    EXPECT_NE(lowered.messages.find(c.message), std::string::npos) << lowered.messages;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, LoweringErrorTest,
    ::testing::Values(
        ErrorCase{"WriteThroughAUniformIndex", R"(
float4 v : register(c0);
float i : register(c1);
float4 main() : COLOR {
    float4 p = v;
    p[i] = 2.0;
    return p;
}
)",
                  "main.fx(6,5): error: array reference cannot be used as an l-value; not natively "
                  "addressable\n"},
        ErrorCase{"WriteThroughAnIndexFromAnInput", R"(
float4 main(float2 uv : TEXCOORD0) : COLOR {
    float a[4] = {1, 2, 3, 4};
    a[uv.x * 4] = 0;
    return a[0];
}
)",
                  "main.fx(4,5): error: array reference cannot be used as an l-value; not natively "
                  "addressable\n"},
        ErrorCase{"SamplerArrayWithARuntimeIndex", R"(
sampler2D s[2];
float4 x : register(c0);
float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s[x.x], uv); }
)",
                  "main.fx(4,61): error: an array of samplers needs a constant index in ps_3_0\n"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(LoweringErrors, WritesThroughLoopCountersStayAllowed) {
    const Lowered lowered = LowerSource(R"(
float4 main() : COLOR {
    float a[4];
    for (int i = 0; i < 4; i++) a[i] = i * 2;
    return float4(a[0], a[1], a[2], a[3]);
}
)");
    ASSERT_TRUE(lowered.ok) << lowered.messages;
    testing::PixelRun run;
    testing::Evaluator(lowered.program).Run(&run);
    ASSERT_TRUE(run.ok) << run.problem;
    EXPECT_EQ(run.colors[0], (Float4{0, 2, 4, 6}));
}

// ---- Hostile input ----

TEST(LoweringRobustness, DeepNestingAndHugeArraysDoNotCrash) {
    std::string nested = "float4 main() : COLOR { float v = 0; ";
    for (int i = 0; i < 200; ++i) nested += "if (v < " + std::to_string(i) + ") { v += 1; ";
    for (int i = 0; i < 200; ++i) nested += "} ";
    nested += "return v; }";
    const Lowered deep = LowerSource(nested);
    EXPECT_TRUE(deep.ok) << deep.messages;
    EXPECT_EQ(CheckWellFormed(deep.program), "");

    // Declared and unused, as Windows allows; elements stay reachable one by one.
    const Lowered huge = LowerSource(R"(
float4 main() : COLOR { float e[65536]; float4x4 f[65536]; f[5] = 2; return f[5][0]; }
)");
    EXPECT_TRUE(huge.ok) << huge.messages;
}

}  // namespace
}  // namespace hlsl
