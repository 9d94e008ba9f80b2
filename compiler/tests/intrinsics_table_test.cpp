// The intrinsic table (semantic/intrinsics.cpp) against what the Windows
// compiler does for ps_3_0: every function of the reference's list that
// ps_3_0 has is there, the result type of each overload by shape and element
// type, the functions it refuses and why, and the values calls compute once
// lowered (run by tests/lowering_evaluator.h) and once folded. The expected
// values are worked out by hand beside each case.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "semantic/intrinsics.h"
#include "tests/case_name.h"
#include "tests/compile_cases.h"
#include "tests/lowering_evaluator.h"

namespace hlsl {
namespace {

using testing::Float4;

struct Frontend {
    TranslationUnit unit;
    TypeTable types;
    Diagnostics diagnostics;
    AnalyzedShader shader;
    bool analyzed = false;

    explicit Frontend(const std::string& source) {
        PreprocessOutput preprocessed =
            Preprocess("main.fx", source, testing::NoIncludes(), &diagnostics);
        if (diagnostics.HasError()) return;
        unit = Parse(preprocessed.tokens, &diagnostics);
        if (diagnostics.HasError()) return;
        shader = Analyze(&unit, "main", &types, &diagnostics);
        analyzed = !diagnostics.HasError();
    }

    std::string Messages() const { return diagnostics.Format({"main.fx"}); }

    // The type of the expression statement that ends `probe`.
    std::string ProbeType() const {
        for (const TopLevel& item : unit.items) {
            if (item.kind != TopLevel::Kind::kFunction || item.function->name != "probe") continue;
            const auto& statements = static_cast<const BlockStmt&>(*item.function->body).statements;
            if (statements.empty() || statements.back()->kind != StmtKind::kExpr) break;
            const Expr* expr = static_cast<const ExprStmt&>(*statements.back()).expr.get();
            return expr && expr->type ? TypeName(expr->type) : "";
        }
        return "(no probe)";
    }
};

// ---- The table itself ----

// The reference's intrinsic functions that ps_2_0 ... ps_3_0 pixel shaders have.
constexpr const char* kPs3Functions[] = {"abs",         "acos",
                                         "all",         "any",
                                         "asin",        "atan",
                                         "atan2",       "ceil",
                                         "clamp",       "clip",
                                         "cos",         "cosh",
                                         "cross",       "D3DCOLORtoUBYTE4",
                                         "ddx",         "ddy",
                                         "degrees",     "determinant",
                                         "distance",    "dot",
                                         "dst",         "exp",
                                         "exp2",        "faceforward",
                                         "floor",       "fmod",
                                         "frac",        "frexp",
                                         "fwidth",      "isfinite",
                                         "isinf",       "isnan",
                                         "ldexp",       "length",
                                         "lerp",        "lit",
                                         "log",         "log10",
                                         "log2",        "mad",
                                         "max",         "min",
                                         "modf",        "mul",
                                         "normalize",   "pow",
                                         "radians",     "rcp",
                                         "reflect",     "refract",
                                         "round",       "rsqrt",
                                         "saturate",    "sign",
                                         "sin",         "sincos",
                                         "sinh",        "smoothstep",
                                         "sqrt",        "step",
                                         "tan",         "tanh",
                                         "transpose",   "trunc",
                                         "tex1D",       "tex1Dbias",
                                         "tex1Dgrad",   "tex1Dlod",
                                         "tex1Dproj",   "tex2D",
                                         "tex2Dbias",   "tex2Dgrad",
                                         "tex2Dlod",    "tex2Dproj",
                                         "tex3D",       "tex3Dbias",
                                         "tex3Dgrad",   "tex3Dlod",
                                         "tex3Dproj",   "texCUBE",
                                         "texCUBEbias", "texCUBEgrad",
                                         "texCUBElod",  "texCUBEproj"};

TEST(IntrinsicTable, HasEveryFunctionOfPs3) {
    std::set<IntrinsicId> seen;
    for (const char* name : kPs3Functions) {
        const IntrinsicInfo* info = FindIntrinsic(name);
        ASSERT_NE(info, nullptr) << name;
        EXPECT_EQ(info->availability, Availability::kAvailable) << name;
        EXPECT_EQ(info->name, name);
        EXPECT_EQ(&InfoOf(info->id), info) << name;
        EXPECT_LE(info->least, info->most) << name;
        seen.insert(info->id);
    }
    // The four texture methods are the only other ids.
    EXPECT_EQ(seen.size() + 4, static_cast<size_t>(IntrinsicId::kCount));
}

TEST(IntrinsicTable, EachIrIntrinsicComesFromOneRow) {
    std::set<ir::Intrinsic> ops;
    for (uint16_t i = 0; i < static_cast<uint16_t>(IntrinsicId::kCount); ++i) {
        const IntrinsicInfo& info = InfoOf(static_cast<IntrinsicId>(i));
        if (info.glsl) {
            EXPECT_NE(info.op, ir::Intrinsic::kCount) << info.name;
        }
        if (info.op == ir::Intrinsic::kCount) continue;
        EXPECT_TRUE(ops.insert(info.op).second) << info.name;
        EXPECT_EQ(InfoOf(info.op), &info) << info.name;
    }
    // any and all are made by lowering only, for all(), any() and clip().
    EXPECT_EQ(InfoOf(ir::Intrinsic::kAny), nullptr);
}

TEST(IntrinsicTable, NamesAreCaseSensitiveAndMethodsApart) {
    EXPECT_EQ(FindIntrinsic("Abs"), nullptr);
    EXPECT_EQ(FindIntrinsic("d3dcolortoubyte4"), nullptr);
    EXPECT_EQ(FindIntrinsic("Sample"), nullptr);
    ASSERT_NE(FindTextureMethod("SampleLevel"), nullptr);
    EXPECT_EQ(FindTextureMethod("SampleLevel")->id, IntrinsicId::kSampleLevel);
    EXPECT_EQ(FindTextureMethod("tex2D"), nullptr);
}

// ---- Result types by shape and element type ----

constexpr const char* kDeclarations = R"(
float f; float2 f2; float3 f3; float4 f4;
float2x2 m2; float3x3 m3; float4x4 m4; float2x3 m23;
int i; int2 i2; int3 i3; int4 i4; int2x2 im2;
uint u; uint3 u3; bool b; bool2 b2; half h; half3 h3;
)";

std::string ProbeSource(const std::string& expression) {
    return std::string(kDeclarations) + "void probe() { float4 o; int k; " + expression +
           "; }\nfloat4 main() : COLOR { probe(); return 0; }\n";
}

struct TypeCase {
    std::string expression;
    std::string type;  // TypeName of the result
};

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.expression; }

class IntrinsicTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(IntrinsicTypeTest, GivesTheWindowsResultType) {
    const TypeCase& c = GetParam();
    const Frontend frontend(ProbeSource(c.expression));
    ASSERT_TRUE(frontend.analyzed) << frontend.Messages();
    EXPECT_EQ(frontend.ProbeType(), c.type);
}

// Each component-wise function computed in float, over every shape and
// element type: ints and bools convert to float, half stays half.
std::vector<TypeCase> FloatComponentwiseCases() {
    static const char* const kUnary[] = {"acos", "asin",   "atan",    "ceil",     "cos",  "cosh",
                                         "ddx",  "ddy",    "degrees", "exp",      "exp2", "floor",
                                         "frac", "fwidth", "log",     "log10",    "log2", "radians",
                                         "rcp",  "round",  "rsqrt",   "saturate", "sin",  "sinh",
                                         "sqrt", "tan",    "tanh",    "trunc"};
    static const std::pair<const char*, const char*> kArguments[] = {
        {"f", "float"}, {"f3", "float3"}, {"m23", "float2x3"}, {"i2", "float2"},
        {"b", "float"}, {"h3", "half3"},  {"u", "float"}};
    std::vector<TypeCase> cases;
    for (const char* name : kUnary)
        for (const auto& [argument, type] : kArguments)
            cases.push_back({std::string(name) + "(" + argument + ")", type});
    static const char* const kBinary[] = {"atan2", "fmod", "pow", "step", "ldexp"};
    for (const char* name : kBinary) {
        const std::string call = name;
        cases.push_back({call + "(f, f)", "float"});
        cases.push_back({call + "(f3, f)", "float3"});
        cases.push_back({call + "(i2, i2)", "float2"});
        cases.push_back({call + "(m2, m2)", "float2x2"});
    }
    for (const char* name : {"lerp", "smoothstep"}) {
        const std::string call = name;
        cases.push_back({call + "(f3, f3, f)", "float3"});
        cases.push_back({call + "(i, i, i)", "float"});
        cases.push_back({call + "(m2, m2, f)", "float2x2"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FloatComponentwise, IntrinsicTypeTest,
                         ::testing::ValuesIn(FloatComponentwiseCases()));

INSTANTIATE_TEST_SUITE_P(
    OtherSignatures, IntrinsicTypeTest,
    ::testing::Values(
        // abs, min, max, clamp keep int and uint; a bool argument computes as int.
        TypeCase{"abs(i2)", "int2"}, TypeCase{"abs(f3)", "float3"}, TypeCase{"abs(u)", "uint"},
        TypeCase{"abs(im2)", "int2x2"}, TypeCase{"abs(b)", "int"}, TypeCase{"min(i, i)", "int"},
        TypeCase{"min(i, f)", "float"}, TypeCase{"max(i3, i3)", "int3"},
        TypeCase{"max(m2, m2)", "float2x2"}, TypeCase{"clamp(i, 0, 10)", "int"},
        TypeCase{"clamp(f3, 0, 1)", "float3"},
        // mad keeps the kind too; ps_3_0 computes it in float.
        TypeCase{"mad(i, i, i)", "int"}, TypeCase{"mad(f2, f2, f)", "float2"},
        // sign is an int of the argument's shape.
        TypeCase{"sign(f3)", "int3"}, TypeCase{"sign(i)", "int"}, TypeCase{"sign(m2)", "int2x2"},
        TypeCase{"isnan(f3)", "bool3"}, TypeCase{"isinf(m2)", "bool2x2"},
        TypeCase{"isfinite(i)", "bool"}, TypeCase{"all(f4)", "bool"}, TypeCase{"any(m3)", "bool"},
        TypeCase{"any(b2)", "bool"}, TypeCase{"all(i)", "bool"}, TypeCase{"clip(f4)", "void"},
        TypeCase{"clip(m2)", "void"},
        // dot of ints is an int; length and distance are float.
        TypeCase{"dot(f3, f3)", "float"}, TypeCase{"dot(i3, i3)", "int"},
        TypeCase{"dot(f, f)", "float"}, TypeCase{"dot(i2, f2)", "float"},
        TypeCase{"length(f3)", "float"}, TypeCase{"length(i2)", "float"},
        TypeCase{"distance(f2, f2)", "float"}, TypeCase{"normalize(f3)", "float3"},
        TypeCase{"normalize(i2)", "float2"}, TypeCase{"reflect(f3, f3)", "float3"},
        TypeCase{"refract(f3, f3, f)", "float3"}, TypeCase{"faceforward(f3, f3, f3)", "float3"},
        TypeCase{"cross(f3, f3)", "float3"}, TypeCase{"cross(i3, i3)", "float3"},
        TypeCase{"lit(f, f, f)", "float4"}, TypeCase{"lit(i, i, b)", "float4"},
        TypeCase{"dst(f4, f4)", "float4"}, TypeCase{"dst(i4, f)", "float4"},
        TypeCase{"mul(f4, m4)", "float4"}, TypeCase{"mul(m4, f4)", "float4"},
        TypeCase{"mul(m23, f3)", "float2"}, TypeCase{"mul(f, f3)", "float3"},
        TypeCase{"mul(i2, im2)", "int2"}, TypeCase{"mul(f3, f3)", "float"},
        TypeCase{"transpose(m23)", "float3x2"}, TypeCase{"transpose(im2)", "int2x2"},
        TypeCase{"determinant(m3)", "float"}, TypeCase{"determinant(m23)", "float"},
        TypeCase{"sincos(f3, o.xyz, o.xyz)", "void"}, TypeCase{"modf(f3, o.xyz)", "float3"},
        // modf keeps an int: its fraction is 0.
        TypeCase{"modf(i, k)", "int"}, TypeCase{"frexp(f2, o.xy)", "float2"},
        TypeCase{"frexp(i, o.x)", "float"}, TypeCase{"D3DCOLORtoUBYTE4(f4)", "int4"},
        TypeCase{"rcp(m3)", "float3x3"}, TypeCase{"rcp(i4)", "float4"}));

// ---- What is refused, and why ----

struct RefusalCase {
    std::string expression;
    std::string message;  // the error, after "error: "
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.expression; }

class IntrinsicRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(IntrinsicRefusalTest, RefusesWithTheReason) {
    const RefusalCase& c = GetParam();
    const Frontend frontend(ProbeSource(c.expression));
    EXPECT_FALSE(frontend.analyzed);
    EXPECT_NE(frontend.Messages().find("error: " + c.message + "\n"), std::string::npos)
        << frontend.Messages();
}

std::vector<RefusalCase> LaterModelCases() {
    static const char* const kModel4[] = {
        "asfloat", "asint", "asuint", "abort", "printf", "errorf", "GetRenderTargetSampleCount"};
    static const char* const kModel5[] = {"countbits",
                                          "firstbithigh",
                                          "firstbitlow",
                                          "reversebits",
                                          "f16tof32",
                                          "f32tof16",
                                          "msad4",
                                          "fma",
                                          "asdouble",
                                          "ddx_coarse",
                                          "ddy_fine",
                                          "InterlockedAdd",
                                          "GroupMemoryBarrierWithGroupSync",
                                          "EvaluateAttributeCentroid",
                                          "CheckAccessFullyMapped",
                                          "ProcessTriTessFactorsMax"};
    std::vector<RefusalCase> cases;
    for (const char* name : kModel4)
        cases.push_back({std::string(name) + "(u)", "'" + std::string(name) +
                                                        "' is not available in ps_3_0 (shader "
                                                        "model 4 and later)"});
    for (const char* name : kModel5)
        cases.push_back({std::string(name) + "(u)", "'" + std::string(name) +
                                                        "' is not available in ps_3_0 (shader "
                                                        "model 5 and later)"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LaterShaderModels, IntrinsicRefusalTest,
                         ::testing::ValuesIn(LaterModelCases()));

INSTANTIATE_TEST_SUITE_P(
    Arguments, IntrinsicRefusalTest,
    ::testing::Values(RefusalCase{"noise(f2)", "noise is not available in pixel shaders"},
                      RefusalCase{"abs(f, f)", "'abs' takes 1 argument, not 2"},
                      RefusalCase{"lerp(f, f)", "'lerp' takes 3 arguments, not 2"},
                      RefusalCase{"sincos(f)", "'sincos' takes 3 arguments, not 1"},
                      RefusalCase{"tex2D(f)", "'tex2D' takes 2 to 4 arguments, not 1"},
                      RefusalCase{"lit(f3, f, f)", "'lit' needs scalar arguments, not 'float3'"},
                      RefusalCase{"cross(f2, f3)", "'cross' needs float3 arguments, not 'float2'"},
                      RefusalCase{"length(m2)", "'length' needs vectors, not 'float2x2'"},
                      RefusalCase{"dot(m2, m2)", "'dot' needs vectors, not 'float2x2'"},
                      RefusalCase{"transpose(f3)", "'transpose' needs a matrix, not 'float3'"},
                      RefusalCase{"determinant(f3)", "'determinant' needs a matrix, not 'float3'"},
                      RefusalCase{"refract(f3, f3, m2)",
                                  "the index of 'refract' must be a scalar, not 'float2x2'"},
                      RefusalCase{"min(f3, m3)", "'min' cannot combine 'float3' and 'float3x3'"},
                      RefusalCase{"all(f, f)", "'all' takes 1 argument, not 2"},
                      RefusalCase{"modf(f3, 1)", "an out argument of 'modf' must be a variable"},
                      RefusalCase{"sincos(f3, o, o.x)",
                                  "'sincos' gives a 'float3', which cannot be stored in "
                                  "'float4'"}));

// A shader's own function of a refused name is an ordinary function; one of an
// available name falls back to the intrinsic when none of its overloads fits.
TEST(IntrinsicOverride, OwnFunctionsOfIntrinsicNames) {
    const std::string own =
        "float countbits(float a, float b) { return a + b; }\n"
        "float rcp(float a, float b) { return a * b; }\n";
    const Frontend fits(own + "float4 main() : COLOR { return countbits(1, 2) + rcp(2.0); }");
    EXPECT_TRUE(fits.analyzed) << fits.Messages();
    const Frontend mismatch(own + "float4 main() : COLOR { return countbits(1); }");
    EXPECT_FALSE(mismatch.analyzed);
    EXPECT_NE(mismatch.Messages().find("error: no overload of 'countbits' takes (int)"),
              std::string::npos)
        << mismatch.Messages();
}

// ---- Values, lowered and folded ----

struct ValueCase {
    const char* name;
    const char* body;  // of `float4 main() : COLOR`, reading float4 x (c1)
    Float4 x;
    Float4 expected;
    bool discarded = false;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

std::string Literal(const Float4& x) {
    std::string text = "float4(";
    for (int i = 0; i < 4; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", x[i]);
        text += (i ? ", " : "") + std::string(number);
    }
    return text + ")";
}

// The ir intrinsics a program still calls (these programs have no branches).
size_t IntrinsicsLeft(const ir::Program& program) {
    size_t count = 0;
    for (const ir::Node& node : program.body)
        if (node.kind == ir::Node::Kind::kInstruction && node.instruction.op == ir::Op::kIntrinsic)
            ++count;
    return count;
}

testing::PixelRun RunPixel(const std::string& source, bool optimize, const Float4& x) {
    const testing::Lowered lowered = testing::LowerSource(
        source, "main", optimize ? testing::Passes::kOptimized : testing::Passes::kLowered);
    testing::PixelRun run;
    if (!lowered.ok) {
        run.problem = lowered.messages;
        return run;
    }
    if (optimize) {
        EXPECT_EQ(IntrinsicsLeft(lowered.program), 0u) << "not folded";
    }
    run.registers[1] = x;
    testing::Evaluator(lowered.program).Run(&run);
    return run;
}

class IntrinsicValueTest : public ::testing::TestWithParam<ValueCase> {};

// Read from a register the value is computed by the lowered program; from a
// constant, the passes fold it. Both give what Direct3D computes.
TEST_P(IntrinsicValueTest, ComputesAndFoldsWhatDirect3DComputes) {
    const ValueCase& c = GetParam();
    const std::string body = std::string("float4 main() : COLOR {\n") + c.body + "\n}\n";
    const std::string uniform = "float4 x : register(c1);\n" + body;
    const std::string constant = "static const float4 x = " + Literal(c.x) + ";\n" + body;
    for (const bool folded : {false, true}) {
        SCOPED_TRACE(folded ? "folded" : "computed");
        const testing::PixelRun run = RunPixel(folded ? constant : uniform, folded, c.x);
        ASSERT_TRUE(run.ok) << run.problem;
        EXPECT_EQ(run.discarded, c.discarded);
        if (c.discarded) continue;
        ASSERT_EQ(run.colors.count(0), 1u);
        const Float4 got = run.colors.at(0);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5f * std::max(1.0f, std::fabs(c.expected[i])))
                << "component " << i;
    }
}

constexpr float kPi = 3.14159265f;

INSTANTIATE_TEST_SUITE_P(
    Intrinsics, IntrinsicValueTest,
    ::testing::Values(
        ValueCase{"rcp", "return rcp(x);", {1, 2, -4, 0.25f}, {1, 0.5f, -0.25f, 4}},
        // An int converts to float first: rcp(3) is a third, not 0.
        ValueCase{"rcp_of_an_int_and_a_matrix",
                  "int i = x.x; float2x2 m = float2x2(x); return float4(rcp(i), rcp(m)[1], 0);",
                  {3, 2, 4, 8},
                  {1.0f / 3, 0.25f, 0.125f, 0}},
        // dst(a, b) = (1, a.y * b.y, a.z, b.w): a = (1, 2, 3, 4), b = (4, 3, 2, 1).
        ValueCase{"dst", "return dst(x, x.wzyx);", {1, 2, 3, 4}, {1, 6, 3, 1}},
        // The usual use: a = (_, d*d, d*d, _), b = (_, 1/d, _, 1/d) give (1, d, d*d, 1/d)
        // for d = 2.
        ValueCase{"dst_attenuation",
                  "return dst(float4(0, x.x, x.x, 0), float4(0, x.y, 0, x.y));",
                  {4, 0.5f, 0, 0},
                  {1, 2, 4, 0.5f}},
        // lit(n.l, n.h, m) = (1, max(n.l, 0), n.l < 0 || n.h < 0 ? 0 : n.h^m, 1).
        ValueCase{
            "lit_facing", "return lit(x.x, x.y, x.z);", {0.5f, 0.5f, 2, 0}, {1, 0.5f, 0.25f, 1}},
        ValueCase{"lit_away_from_the_light",
                  "return lit(x.x, x.y, x.z);",
                  {-1, 0.5f, 2, 0},
                  {1, 0, 0, 1}},
        ValueCase{"lit_half_vector_behind",
                  "return lit(x.x, x.y, x.z);",
                  {0.5f, -0.5f, 2, 0},
                  {1, 0.5f, 0, 1}},
        // 8 = 0.5 * 2^4, 0.75 = 0.75 * 2^0, -3 = -0.75 * 2^2, 0 = 0 * 2^0.
        ValueCase{"frexp_mantissa",
                  "float4 e; return frexp(x, e);",
                  {8, 0.75f, -3, 0},
                  {0.5f, 0.75f, -0.75f, 0}},
        ValueCase{
            "frexp_exponent", "float4 e; frexp(x, e); return e;", {8, 0.75f, -3, 0}, {4, 0, 2, 0}},
        // Both parts keep x's sign.
        ValueCase{"modf_fraction",
                  "float4 ip; return modf(x, ip);",
                  {2.5f, -1.25f, 3, -0.5f},
                  {0.5f, -0.25f, 0, -0.5f}},
        ValueCase{"modf_whole",
                  "float4 ip; modf(x, ip); return ip;",
                  {2.5f, -1.25f, 3, -0.5f},
                  {2, -1, 3, 0}},
        ValueCase{"modf_of_an_int",
                  "int i = x.x; int ip; int f = modf(i, ip); return float4(f, ip, 0, 0);",
                  {7, 0, 0, 0},
                  {0, 7, 0, 0}},
        ValueCase{"sincos",
                  "float2 s, c; sincos(x.xy, s, c); return float4(s, c);",
                  {0, kPi / 2, 0, 0},
                  {0, 1, 1, 0}},
        // An int angle converts; the outs take what fits them.
        ValueCase{"sincos_int_angle",
                  "int a = x.x; float s; float c; sincos(a, s, c); return float4(s, c, 0, 0);",
                  {0, 0, 0, 0},
                  {0, 1, 0, 0}},
        // BGRA order, times 255.001953, truncated: 0.3 -> 76.5, 0.2 -> 51.0, 0.1 -> 25.5.
        ValueCase{"D3DCOLORtoUBYTE4",
                  "return D3DCOLORtoUBYTE4(x);",
                  {0.1f, 0.2f, 0.3f, 1},
                  {76, 51, 25, 255}},
        ValueCase{"degrees_radians",
                  "return float4(degrees(x.x), radians(x.y), degrees(x.zw));",
                  {kPi, 180, -kPi / 2, 0},
                  {180, kPi, -90, 0}},
        // ((1, 2), (3, 4)): 1 * 4 - 2 * 3; the 3x3 one is upper triangular: 2 * 3 * 4.
        ValueCase{"determinant",
                  "return float4(determinant(float2x2(x)), "
                  "determinant(float3x3(x.y, 1, 1, 0, x.z, 1, 0, 0, x.w)), 0, 0);",
                  {1, 2, 3, 4},
                  {-2, 24, 0, 0}},
        ValueCase{"transpose",
                  "float2x2 m = transpose(float2x2(x)); return float4(m[0], m[1]);",
                  {1, 2, 3, 4},
                  {1, 3, 2, 4}},
        ValueCase{"cross", "return float4(cross(x.xyz, x.yzx), 1);", {1, 0, 0, 0}, {0, -1, 0, 1}},
        // dot of ints: 1 * 4 + 2 * 5 + 3 * 6.
        ValueCase{"dot_of_ints",
                  "int3 a = x.xyz; int3 b = a + 3; return dot(a, b);",
                  {1, 2, 3, 0},
                  {32, 32, 32, 32}},
        ValueCase{"mad", "return mad(x, x.yzwx, x.w);", {1, 2, 3, 4}, {6, 10, 16, 8}},
        // Integer abs, min, max, clamp and sign stay integers; sign(0) is 0.
        ValueCase{"integer_abs_min_max_clamp_sign",
                  "int a = x.x; int b = x.y; return float4(abs(a), min(a, b), clamp(a, -2, 2), "
                  "sign(a) + sign(0));",
                  {-3, 5, 0, 0},
                  {3, -3, -2, -1}},
        ValueCase{"sign_of_floats", "return sign(x);", {-0.5f, 0, 2, -7}, {-1, 0, 1, -1}},
        // Component-wise functions take matrices: frac and saturate of float2x2(x).
        ValueCase{"matrix_componentwise",
                  "float2x2 m = float2x2(x); float2x2 r = frac(m) + saturate(m); "
                  "return float4(r[0], r[1]);",
                  {1.25f, -0.5f, 2, 0.75f},
                  {1.25f, 0.5f, 1, 1.5f}},
        ValueCase{
            "all_any_of_a_matrix",
            "float2x2 m = float2x2(x); return float4(all(m), any(m), all(m + 1), any(m * 0));",
            {0, 1, 2, 3},
            {0, 1, 1, 0}},
        ValueCase{"trunc_ceil_floor_round",
                  "return float4(trunc(x.x), ceil(x.x), floor(x.x), round(x.y));",
                  {-1.5f, 0.5f, 0, 0},
                  {-1, -1, -2, 1}},
        // ldexp(x, e) = x * 2^e.
        ValueCase{
            "ldexp", "return ldexp(x, float4(1, -1, 3, 0));", {3, 3, 0.5f, 7}, {6, 1.5f, 4, 7}},
        // reflect(i, n) = i - 2 dot(n, i) n; distance (0, 0) to (3, 4).
        ValueCase{"reflect_distance",
                  "return float4(reflect(float3(x.x, -x.x, 0), float3(0, 1, 0)).xy, "
                  "distance(x.zw, 0), length(x.zw));",
                  {1, 0, 3, 4},
                  {1, 1, 5, 5}},
        ValueCase{"exp_log",
                  "return float4(exp(x.x), log(x.y), exp2(x.z), log2(x.w));",
                  {0, 1, 3, 16},
                  {1, 0, 8, 4}},
        ValueCase{"step_smoothstep_lerp",
                  "return float4(step(x.x, x.y), step(x.y, x.x), smoothstep(0, 1, x.x), "
                  "lerp(x.y, x.z, x.x));",
                  {0.5f, 1, 3, 0},
                  {1, 0, 0.5f, 2}},
        ValueCase{"clip_keeps", "clip(x); return 1;", {0, 1, 2, 3}, {1, 1, 1, 1}},
        ValueCase{
            "clip_discards", "clip(x.wzyx - 1); return 1;", {0, 1, 2, 3}, {0, 0, 0, 0}, true}),
    testing::CaseName());

}  // namespace
}  // namespace hlsl
