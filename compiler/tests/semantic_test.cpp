// Semantic analysis over the real preprocessor and parser: the types it gives
// expressions, the conversions it allows and writes into the tree, which
// overload a call takes, what it refuses (with the message at the construct),
// scopes, samplers and the entry point.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "preprocess/preprocessor.h"
#include "semantic/analyzer.h"
#include "semantic/intrinsics.h"
#include "semantic/types.h"
#include "syntax/parser.h"

namespace hlsl {
namespace {

struct Result {
    TranslationUnit unit;
    TypeTable types;
    Diagnostics diagnostics;
    AnalyzedShader shader;
    std::vector<SourceText> files;
    bool parsed = false;

    std::string Messages() const {
        std::vector<std::string> names;
        for (const SourceText& file : files) names.push_back(file.path);
        return diagnostics.Format(names);
    }

    FunctionDecl* Function(const std::string& name) const {
        for (const TopLevel& item : unit.items)
            if (item.kind == TopLevel::Kind::kFunction && item.function->name == name &&
                item.function->body)
                return item.function.get();
        return nullptr;
    }

    VarDecl* Global(const std::string& name) const {
        for (const TopLevel& item : unit.items)
            if (item.kind == TopLevel::Kind::kVariables)
                for (const auto& var : item.variables->vars)
                    if (var->name == name) return var.get();
        return nullptr;
    }

    // The last statement of `probe`, which the cases below make an expression.
    Expr* Probe() const {
        FunctionDecl* probe = Function("probe");
        if (!probe) return nullptr;
        auto& statements = static_cast<BlockStmt&>(*probe->body).statements;
        if (statements.empty() || statements.back()->kind != StmtKind::kExpr) return nullptr;
        return static_cast<ExprStmt&>(*statements.back()).expr.get();
    }
};

std::unique_ptr<Result> AnalyzeSource(const std::string& source,
                                      const std::string& entry = "main") {
    auto result = std::make_unique<Result>();
    const FileReader no_includes = [](const std::string&, std::string*, std::string* problem) {
        *problem = "no such file";
        return false;
    };
    PreprocessOutput preprocessed =
        Preprocess("main.fx", source, no_includes, &result->diagnostics);
    result->files = preprocessed.files;
    if (result->diagnostics.HasError()) return result;
    result->unit = Parse(preprocessed.tokens, &result->diagnostics);
    if (result->diagnostics.HasError()) return result;
    result->parsed = true;
    result->shader = Analyze(&result->unit, entry, &result->types, &result->diagnostics);
    return result;
}

// `declarations`, then `void probe() { body }` called by the entry point.
std::string ProbeSource(const std::string& declarations, const std::string& body) {
    return declarations + "\nvoid probe() { " + body + "; }\n" +
           "float4 main() : COLOR { probe(); return 0; }\n";
}

// ---- The types of expressions ----

struct TypeCase {
    const char* name;
    const char* declarations;
    const char* expression;
    const char* type;
};

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

class ExpressionTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ExpressionTypeTest, HasTheTypeHlslGives) {
    const TypeCase& c = GetParam();
    const auto result = AnalyzeSource(ProbeSource(c.declarations, c.expression));
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_FALSE(result->diagnostics.HasError()) << result->Messages();
    const Expr* probe = result->Probe();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(TypeName(probe->type), c.type) << c.expression;
}

INSTANTIATE_TEST_SUITE_P(
    Semantic, ExpressionTypeTest,
    ::testing::Values(
        // Literals.
        TypeCase{"IntLiteral", "", "7", "int"}, TypeCase{"UintLiteral", "", "7u", "uint"},
        TypeCase{"FloatLiteral", "", "0.5", "float"}, TypeCase{"HalfLiteral", "", "0.5h", "half"},
        TypeCase{"BoolLiteral", "", "false", "bool"},
        // Arithmetic: the higher scalar kind, the common shape.
        TypeCase{"VectorPlusScalar", "float4 a; float b;", "a + b", "float4"},
        TypeCase{"ScalarPlusVector", "float a; float3 b;", "a + b", "float3"},
        TypeCase{"VectorsMeetAtTheShorter", "float4 a; float2 b;", "a * b", "float2"},
        TypeCase{"MatricesMeetAtTheSmaller", "float2x3 a; float3x2 b;", "a - b", "float2x2"},
        TypeCase{"IntAndFloatIsFloat", "int i; float f;", "i + f", "float"},
        TypeCase{"IntAndUintIsUint", "int i; uint u;", "i * u", "uint"},
        TypeCase{"HalfAndFloatIsFloat", "half h; float f;", "h / f", "float"},
        TypeCase{"HalvesStayHalf", "half2 h;", "h * h", "half2"},
        TypeCase{"BoolsAddAsInts", "bool a; bool2 b;", "a + b", "int2"},
        TypeCase{"FloatAndDoubleIsDouble", "double d; float f;", "d + f", "double"},
        TypeCase{"ScalarAndOneVector", "float x; float1 y;", "x + y", "float1"},
        TypeCase{"OneVectorAndMatrix", "float1 x; float2x2 m;", "x + m", "float2x2"},
        TypeCase{"VectorAndRowMatrix", "float4 v; float1x4 m;", "v + m", "float4"},
        TypeCase{"VectorAndShorterColumn", "float2 v; float4x1 m;", "m + v", "float2"},
        TypeCase{"VectorAndSquareMatrix", "float4 v; float2x2 m;", "v + m", "float4"},
        TypeCase{"SquareMatrixAndVector", "float4 v; float2x2 m;", "m + v", "float2x2"},
        TypeCase{"IntRemainder", "int2 a; int b;", "a % b", "int2"},
        // Comparisons and logic: bool of the shape.
        TypeCase{"ComparisonIsBoolVector", "float3 a;", "a < 1", "bool3"},
        TypeCase{"EqualityOfMatrices", "float2x2 a; float2x2 b;", "a == b", "bool2x2"},
        TypeCase{"LogicalOnNumbers", "float2 a; int b;", "a && b", "bool2"},
        TypeCase{"NotOfFloats", "float4 v;", "!v", "bool4"},
        TypeCase{"NegatedBool", "bool b;", "-b", "int"},
        TypeCase{"CommaIsTheRightSide", "float4 a; int b;", "a, b", "int"},
        // Swizzles, members, indexing.
        TypeCase{"SwizzleOfTwo", "float4 v;", "v.zx", "float2"},
        TypeCase{"SwizzleOfOne", "int3 v;", "v.b", "int"},
        TypeCase{"SwizzleOfAScalar", "float f;", "f.xxx", "float3"},
        TypeCase{"SwizzleOfASwizzle", "float4 v;", "v.wzyx.xy.y", "float"},
        TypeCase{"ZeroBasedMatrixSwizzle", "float3x2 m;", "m._m21_m00_m11", "float3"},
        TypeCase{"OneBasedMatrixSwizzle", "float3x2 m;", "m._32", "float"},
        TypeCase{"MatrixRow", "float3x2 m;", "m[2]", "float2"},
        TypeCase{"MatrixElement", "int4x3 m;", "m[3][2]", "int"},
        TypeCase{"ColumnMatrixRow", "float4x1 m;", "m[1]", "float1"},
        TypeCase{"VectorElement", "float4 v; int i;", "v[i]", "float"},
        TypeCase{"ArrayElement", "float2 a[5];", "a[4]", "float2"},
        TypeCase{"ArrayOfArrays", "float a[2][3];", "a[1]", "float[3]"},
        TypeCase{"WholeArrayOfArrays", "float a[2][3];", "a", "float[2][3]"},
        TypeCase{"StructField", "struct S { float3 p; int n; }; S s;", "s.n", "int"},
        TypeCase{"BaseStructField", "struct B { float4 a; }; struct D : B { float2 b; }; D d;",
                 "d.a", "float4"},
        TypeCase{"DerivedFieldHidesBase", "struct B { float4 x; }; struct D : B { int x; }; D d;",
                 "d.x", "int"},
        TypeCase{"InlineStructField", "struct { float2 uv; } v;", "v.uv", "float2"},
        // ?: picks the operands' common type, or the condition's shape.
        TypeCase{"ScalarCondition", "float c; float3 a; float4 b;", "c ? a : b", "float3"},
        TypeCase{"NestedMatrices", "bool c; float3x3 a; float2x2 b;", "c ? a : b", "float2x2"},
        TypeCase{"VectorConditionScalars", "float4 c; float a; float b;", "c ? a : b", "float4"},
        TypeCase{"VectorConditionRowMatrix", "float4 c; float1x4 a; float1x4 b;", "c ? a : b",
                 "float1x4"},
        TypeCase{"RowMatrixConditionVectors", "float1x4 c; float4 a; float4 b;", "c ? a : b",
                 "float4"},
        TypeCase{"OneByOneCondition", "float1x1 c; float4 a; float4 b;", "c ? a : b", "float4"},
        // Casts and constructors.
        TypeCase{"CastToIntVector", "float4 v;", "(int3)v", "int3"},
        TypeCase{"CastOfAScalar", "", "(float2x2)1", "float2x2"},
        TypeCase{"CastToAnArray", "float4 v;", "(int[4])v", "int[4]"},
        TypeCase{"CastToAStruct", "struct S { float a; float3 b; }; float2x2 m;", "(S)m", "S"},
        TypeCase{"VectorConstructor", "float2 a;", "float4(a, 1, 2)", "float4"},
        TypeCase{"MatrixConstructor", "float4 a;", "float2x3(a, 5, 6)", "float2x3"},
        TypeCase{"TemplateVector", "", "vector<int, 2>(1, 2)", "int2"},
        TypeCase{"TemplateMatrix", "", "matrix<half, 1, 3>(1, 2, 3)", "half1x3"},
        TypeCase{"BareVector", "", "vector(1, 2, 3, 4)", "float4"},
        TypeCase{"ScalarConstructorAsCast", "float3 v;", "int(v)", "int"},
        TypeCase{"ConstructorFromAStruct", "struct S { float a; float2 b; }; S s;", "float3(s)",
                 "float3"},
        TypeCase{"TypedefConstructor", "typedef float3 colour;", "colour(1, 0, 0)", "float3"},
        // Names of types.
        TypeCase{"Dword", "dword d;", "d", "uint"},
        TypeCase{"MinPrecision", "min16float2 m;", "m", "float2"},
        TypeCase{"TypedefOfAnArray", "typedef float2 pair[3]; pair p;", "p", "float2[3]"},
        TypeCase{"TemplateDeclaration", "vector<bool, 3> v;", "v", "bool3"},
        TypeCase{"BareMatrix", "matrix m;", "m", "float4x4"},
        TypeCase{"ArraySizeFromConstants", "static const int N = 3; float a[N * 2 - 1];", "a",
                 "float[5]"},
        TypeCase{"ArraySizeFromAConstantArray",
                 "static const int sizes[3] = {4, 2, 7}; float a[sizes[2]];", "a", "float[7]"},
        TypeCase{"ArraySizeFromAConstantSwizzle",
                 "static const float3x2 m = {1, 2, 3, 4, 5, 6}; float a[m._m21_m10.yx.y];", "a",
                 "float[6]"},
        TypeCase{"FloatArraySizeTruncates", "float a[2.9];", "a", "float[2]"},
        TypeCase{"BoolArraySize", "float a[true];", "a", "float[1]"},
        // Intrinsics.
        TypeCase{"MulVectorMatrix", "float4 v; float4x3 m;", "mul(v, m)", "float3"},
        TypeCase{"MulMatrixVector", "float4 v; float2x4 m;", "mul(m, v)", "float2"},
        TypeCase{"MulMatrices", "float2x3 a; float3x4 b;", "mul(a, b)", "float2x4"},
        TypeCase{"MulVectors", "float3 a; float3 b;", "mul(a, b)", "float"},
        TypeCase{"MulScalarMatrix", "float s; int3x3 m;", "mul(s, m)", "float3x3"},
        TypeCase{"MulInnerDimensionsMeet", "float4 v; float3x2 m;", "mul(v, m)", "float2"},
        TypeCase{"DotOfInts", "int3 a;", "dot(a, a)", "int"},
        TypeCase{"DotOfDifferentSizes", "float3 a; float4 b;", "dot(a, b)", "float"},
        TypeCase{"LengthOfAVector", "float3 a;", "length(a)", "float"},
        TypeCase{"LengthOfAScalar", "float a;", "length(a)", "float"},
        TypeCase{"NormalizeKeepsShape", "float2 a;", "normalize(a)", "float2"},
        TypeCase{"CrossTruncates", "float4 a;", "cross(a, 4)", "float3"},
        TypeCase{"AbsKeepsInts", "int4 i;", "abs(i)", "int4"},
        TypeCase{"FloorOfIntsIsFloat", "int2 i;", "floor(i)", "float2"},
        TypeCase{"SaturateOfInts", "int4 i;", "saturate(i)", "float4"},
        TypeCase{"SignIsInt", "float3 a;", "sign(a)", "int3"},
        TypeCase{"MaxOfInts", "int2 a; int b;", "max(a, b)", "int2"},
        TypeCase{"PowBroadcasts", "float3 a;", "pow(a, 2)", "float3"},
        TypeCase{"LerpOfMatrices", "float3x2 a; float2x3 b; float3x4 c;", "lerp(a, b, c)",
                 "float2x2"},
        TypeCase{"ClampOfScalars", "float a;", "clamp(a, 0, 1)", "float"},
        TypeCase{"StepOfMatrixAndScalar", "float2x2 a; float b;", "step(a, b)", "float2x2"},
        TypeCase{"LdexpOfInts", "int4 x; int4 y;", "ldexp(x, y)", "float4"},
        TypeCase{"RefractOfShorter", "float2 r; float4 n; float i;", "refract(r, n, i)", "float2"},
        TypeCase{"RefractOfHalves", "half4 r; float i;", "refract(r, r, i)", "half4"},
        TypeCase{"DeterminantOfNonSquare", "float3x4 m;", "determinant(m)", "float"},
        TypeCase{"Transpose", "float3x4 m;", "transpose(m)", "float4x3"},
        TypeCase{"Lit", "float u;", "lit(u, u, u)", "float4"},
        TypeCase{"AnyIsBool", "float4 v;", "any(v)", "bool"},
        TypeCase{"IsNanIsBoolShape", "float2x2 m;", "isnan(m)", "bool2x2"},
        TypeCase{"ModfReturns", "float3 v; static float3 ip;", "modf(v, ip)", "float3"},
        TypeCase{"ColourToBytes", "float4 c;", "D3DCOLORtoUBYTE4(c)", "int4"},
        TypeCase{"Tex2D", "sampler2D s; float2 uv;", "tex2D(s, uv)", "float4"},
        TypeCase{"Tex2DGradForm", "sampler s; float2 uv;", "tex2D(s, uv, uv, uv)", "float4"},
        TypeCase{"TexCubeLod", "samplerCUBE s; float4 p;", "texCUBElod(s, p)", "float4"},
        TypeCase{"TextureSampleMethod", "Texture2D t; SamplerState s;", "t.Sample(s, float2(0, 1))",
                 "float4"},
        TypeCase{"TextureSampleLevelMethod", "Texture3D t; sampler s;",
                 "t.SampleLevel(s, float3(0, 1, 0), 2)", "float4"}),
    [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// ---- Implicit conversions: assignment, and what the tree holds after ----

enum class Outcome { kSame, kConverts, kTruncates, kRefused };

struct ConversionCase {
    const char* declarations;  // declares `a`
    const char* to;
    Outcome outcome;
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.declarations << " -> " << c.to;
}

class ImplicitConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ImplicitConversionTest, AssignsAsHlslDoes) {
    const ConversionCase& c = GetParam();
    const std::string to = c.to;
    // "float[2][3]" declares as "float b[2][3]".
    const size_t sizes = std::min(to.find('['), to.size());
    const std::string declaration = to.substr(0, sizes) + " b" + to.substr(sizes) + " = ";
    // The initializer starts after "void probe() { ".
    const std::string column = std::to_string(16 + declaration.size());
    const auto result = AnalyzeSource(ProbeSource(c.declarations, declaration + "a"));
    ASSERT_TRUE(result->parsed) << result->Messages();
    const std::string from = TypeName(result->Global("a")->type);
    std::string expected;
    if (c.outcome == Outcome::kTruncates)
        expected = "main.fx(2," + column + "): warning: implicit truncation of vector type\n";
    if (c.outcome == Outcome::kRefused)
        expected =
            "main.fx(2," + column + "): error: cannot convert '" + from + "' to '" + to + "'\n";
    EXPECT_EQ(result->Messages(), expected);
    if (c.outcome == Outcome::kRefused) return;

    // The initializer is `a`, or an implicit cast of `a` to the declared type.
    const FunctionDecl* probe = result->Function("probe");
    const auto& decl =
        static_cast<const DeclStmt&>(*static_cast<const BlockStmt&>(*probe->body).statements[0]);
    const Expr& init = *decl.vars[0]->initializer;
    EXPECT_EQ(init.type, decl.vars[0]->type);
    if (c.outcome == Outcome::kSame) {
        EXPECT_EQ(init.kind, ExprKind::kName);
    } else {
        ASSERT_EQ(init.kind, ExprKind::kCast);
        const auto& cast = static_cast<const CastExpr&>(init);
        EXPECT_TRUE(cast.implicit);
        EXPECT_EQ(cast.operand->kind, ExprKind::kName);
        EXPECT_EQ(TypeName(cast.operand->type), from);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Semantic, ImplicitConversionTest,
    ::testing::Values(
        ConversionCase{"float4 a;", "float4", Outcome::kSame},
        ConversionCase{"float a;", "float4", Outcome::kConverts},
        ConversionCase{"float1 a;", "float3", Outcome::kConverts},
        ConversionCase{"float1x1 a;", "float2x2", Outcome::kConverts},
        ConversionCase{"int3 a;", "float3", Outcome::kConverts},
        ConversionCase{"float4 a;", "float2", Outcome::kTruncates},
        ConversionCase{"float4 a;", "float", Outcome::kTruncates},
        ConversionCase{"float2x2 a;", "float", Outcome::kTruncates},
        ConversionCase{"float2 a;", "float4", Outcome::kRefused},
        ConversionCase{"float4x4 a;", "float3x2", Outcome::kTruncates},
        ConversionCase{"float3x2 a;", "float2x3", Outcome::kRefused},
        // Vectors and matrices: a one-row matrix behaves as a vector; other
        // matrices need the same number of components.
        ConversionCase{"float4 a;", "float2x2", Outcome::kConverts},
        ConversionCase{"float2x2 a;", "float4", Outcome::kConverts},
        ConversionCase{"float4 a;", "float1x3", Outcome::kTruncates},
        ConversionCase{"float3 a;", "float1x3", Outcome::kConverts},
        ConversionCase{"float3 a;", "float3x1", Outcome::kConverts},
        ConversionCase{"float4 a;", "float3x1", Outcome::kRefused},
        ConversionCase{"float4x1 a;", "float3", Outcome::kTruncates},
        ConversionCase{"float1x4 a;", "float3", Outcome::kTruncates},
        ConversionCase{"float2x2 a;", "float3", Outcome::kRefused},
        ConversionCase{"float1x3 a;", "float3x1", Outcome::kRefused},
        ConversionCase{"float2x2 a;", "float4x1", Outcome::kRefused},
        // Structs and arrays: only into the same components of the same kinds.
        ConversionCase{"struct P { float3 x; float y; }; float a[4];", "P", Outcome::kConverts},
        ConversionCase{"struct P { float3 x; int y; }; float a[4];", "P", Outcome::kRefused},
        ConversionCase{"float a[6];", "float[2][3]", Outcome::kConverts},
        ConversionCase{"int a[4];", "float[4]", Outcome::kRefused},
        ConversionCase{"float4 a;", "float[4]", Outcome::kRefused},
        ConversionCase{"float a[4];", "float4", Outcome::kRefused},
        ConversionCase{"struct P { float x; }; float a;", "P", Outcome::kRefused}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
        return "Case" + std::to_string(info.index);
    });

// ---- Explicit casts ----

struct CastCase {
    const char* declarations;  // declares `a`
    const char* to;
    bool allowed;
};

void PrintTo(const CastCase& c, std::ostream* out) { *out << c.declarations << " -> " << c.to; }

class ExplicitCastTest : public ::testing::TestWithParam<CastCase> {};

TEST_P(ExplicitCastTest, CastsAsHlslDoes) {
    const CastCase& c = GetParam();
    const auto result = AnalyzeSource(ProbeSource(c.declarations, std::string("(") + c.to + ")a"));
    ASSERT_TRUE(result->parsed) << result->Messages();
    if (c.allowed) {
        EXPECT_EQ(result->Messages(), "");
        EXPECT_EQ(TypeName(result->Probe()->type), c.to);
    } else {
        const std::string from = TypeName(result->Global("a")->type);
        EXPECT_EQ(result->Messages(),
                  "main.fx(2,16): error: cannot convert '" + from + "' to '" + c.to + "'\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Semantic, ExplicitCastTest,
    ::testing::Values(
        CastCase{"float4 a;", "int2", true}, CastCase{"float2 a;", "float4", false},
        CastCase{"float a;", "float3x3", true}, CastCase{"float2x2 a;", "float3", false},
        CastCase{"float4 a;", "int1x3", true}, CastCase{"float4 a;", "float3x1", false},
        CastCase{"float a[5];", "int4", true}, CastCase{"float a[5];", "float1x4", true},
        CastCase{"float a[5];", "float2x2", false}, CastCase{"float a[5];", "float4x1", false},
        CastCase{"float4x1 a;", "int[3]", true}, CastCase{"float2x2 a;", "int[3]", false},
        CastCase{"float2x2 a;", "int[4]", true},
        CastCase{"struct P { int2 x; float2 y; }; P a;", "float2x2", true},
        CastCase{"struct P { int2 x; float3 y; }; P a;", "float2x2", false},
        CastCase{"struct P { int2 x; float y; }; struct Q { float x[2]; int y; }; Q a;", "P", true},
        CastCase{"struct P { int2 x; float y; }; struct Q { int x; float y; }; Q a;", "P", false},
        CastCase{"struct P { float4 x; int3 y; }; int a;", "P", true},
        CastCase{"struct P { float4 x; Texture2D t; }; int a;", "P", false},
        CastCase{"float3 a[2];", "float[5]", true}),
    [](const ::testing::TestParamInfo<CastCase>& info) {
        return "Case" + std::to_string(info.index);
    });

// ---- Overloads ----

struct OverloadCase {
    const char* name;
    const char* functions;
    const char* call;    // the last statement of probe(); setup may come before it
    const char* chosen;  // the chosen overload's parameter types; "" when refused
};

void PrintTo(const OverloadCase& c, std::ostream* out) { *out << c.name; }

class OverloadTest : public ::testing::TestWithParam<OverloadCase> {};

TEST_P(OverloadTest, ChoosesAsHlslDoes) {
    const OverloadCase& c = GetParam();
    const auto result = AnalyzeSource(ProbeSource(c.functions, c.call));
    ASSERT_TRUE(result->parsed) << result->Messages();
    if (std::string(c.chosen).empty()) {
        EXPECT_NE(result->Messages().find("error: ambiguous call to 'f'"), std::string::npos)
            << result->Messages();
        return;
    }
    EXPECT_FALSE(result->diagnostics.HasError()) << result->Messages();
    const Expr* probe = result->Probe();
    ASSERT_EQ(probe->kind, ExprKind::kCall);
    const auto& call = static_cast<const CallExpr&>(*probe);
    ASSERT_EQ(call.target, CallExpr::Target::kFunction);
    std::string chosen;
    for (const auto& parameter : call.function->parameters)
        chosen += (chosen.empty() ? "" : ", ") + TypeName(parameter->type);
    EXPECT_EQ(chosen, c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Semantic, OverloadTest,
    ::testing::Values(
        OverloadCase{"ExactKind", "void f(int x) {} void f(uint x) {}", "uint u = 2; f(u)", "uint"},
        OverloadCase{"TruncationKeepsTheKind", "void f(int x) {} void f(uint x) {}",
                     "f(int3(1, 2, 3))", "int"},
        OverloadCase{"IntLiteralIsBothIntAndUint", "void f(int x) {} void f(uint x) {}", "f(7)",
                     ""},
        OverloadCase{"SuffixedLiteral", "void f(int x) {} void f(uint x) {}", "f(7u)", "uint"},
        OverloadCase{"KindChangeBeatsTruncation", "void f(float4 x) {} void f(int2 x) {}",
                     "f(int4(1, 2, 3, 4))", "float4"},
        OverloadCase{"BroadcastBeatsKindChange", "void f(float2 x) {} void f(double x) {}",
                     "f(1.5)", "float2"},
        OverloadCase{"PromotionBeatsDemotion", "void f(double x) {} void f(int x) {}", "f(1.5)",
                     "double"},
        OverloadCase{"ScalarAndOneVectorTie", "void f(float x) {} void f(float1 x) {}", "f(1.5)",
                     ""},
        OverloadCase{"SameCountShapesTie", "void f(float4 x) {} void f(float2x2 x) {}",
                     "f(float4(1, 2, 3, 4))", ""},
        OverloadCase{"TruncationsTie", "void f(float3 x) {} void f(float2 x) {}",
                     "f(float4(1, 2, 3, 4))", ""},
        OverloadCase{"ArraysNeedTheirOwnKind",
                     "void f(float4 x[1]) {} void f(float2 x[2]) {} void f(float4 x) {}",
                     "f(float4(1, 2, 3, 4))", "float4"},
        OverloadCase{"MoreParametersDecide", "void f(float a, int b) {} void f(int a, float b) {}",
                     "f(1.5, 2)", "float, int"},
        OverloadCase{"DefaultArguments", "void f(float a, float b = 2) {} void f(int3 a) {}",
                     "f(1.5)", "float, float"},
        OverloadCase{"UserFunctionHidesIntrinsic",
                     "float2 max(float2 a, float2 b) { return a + b; }", "max(0.1, 0.2)",
                     "float2, float2"},
        OverloadCase{"OutParameterTakesAnLvalue", "void f(out float3 o) { o = 1; }",
                     "float3 v; f(v)", "float3"}),
    [](const ::testing::TestParamInfo<OverloadCase>& info) {
        return std::string(info.param.name);
    });

TEST(SemanticTest, IntrinsicServesWhereNoUserOverloadFits) {
    const auto result = AnalyzeSource(
        ProbeSource("float2 max(float2 a, float3 b) { return a + b.xy; }", "max(1.5, 2)"));
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "");
    const auto* user = static_cast<const CallExpr*>(result->Probe());
    EXPECT_EQ(user->target, CallExpr::Target::kFunction);

    const auto intrinsic = AnalyzeSource(ProbeSource(
        "float2 max(float2 a, float3 b) { return a + b.xy; }", "max(float2(1, 2), float2(3, 4))"));
    ASSERT_TRUE(intrinsic->parsed) << intrinsic->Messages();
    const auto* call = static_cast<const CallExpr*>(intrinsic->Probe());
    EXPECT_EQ(call->target, CallExpr::Target::kIntrinsic);
    EXPECT_EQ(call->intrinsic, IntrinsicId::kMax);
}

TEST(SemanticTest, CallsOfAPrototypeNameTheDefinitionAndItsDefaults) {
    const auto result = AnalyzeSource(R"(
float2 pair(float a, float b = 4);
float2 use() { return pair(1); }
float2 pair(float x, float y) { return float2(x, y); }
float4 main() : COLOR { return float4(use(), 0, 1); }
)");
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "");
    const FunctionDecl* definition = result->Function("pair");
    const auto& body = static_cast<const BlockStmt&>(*result->Function("use")->body);
    const auto& returned = static_cast<const ReturnStmt&>(*body.statements[0]);
    ASSERT_EQ(returned.value->kind, ExprKind::kCall);
    const auto& call = static_cast<const CallExpr&>(*returned.value);
    EXPECT_EQ(call.function, definition);
    ASSERT_NE(definition->parameters[1]->initializer, nullptr);
    EXPECT_EQ(TypeName(definition->parameters[1]->initializer->type), "float");
    // The call tree reaches the definition before its caller.
    ASSERT_EQ(result->shader.functions.size(), 3u);
    EXPECT_EQ(result->shader.functions[0], definition);
    EXPECT_EQ(result->shader.functions[2], result->shader.entry);
}

// ---- Conversions written into the tree ----

struct TreeCase {
    const char* name;
    const char* declarations;
    const char* expression;
    // The probe expression with its operands, as "kind:type" in prefix order,
    // where "cast" marks an implicit conversion.
    const char* tree;
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.name; }

void Describe(const Expr& expr, std::string* out) {
    if (!out->empty()) *out += ' ';
    switch (expr.kind) {
        case ExprKind::kCast:
            *out += static_cast<const CastExpr&>(expr).implicit ? "cast:" : "explicit:";
            *out += TypeName(expr.type);
            Describe(*static_cast<const CastExpr&>(expr).operand, out);
            return;
        case ExprKind::kBinary: {
            const auto& binary = static_cast<const BinaryExpr&>(expr);
            *out += "binary:" + TypeName(expr.type) + "@" + TypeName(binary.operation_type);
            Describe(*binary.left, out);
            Describe(*binary.right, out);
            return;
        }
        case ExprKind::kCall: {
            const auto& call = static_cast<const CallExpr&>(expr);
            *out += "call:" + TypeName(expr.type);
            for (const ExprPtr& argument : call.arguments) Describe(*argument, out);
            return;
        }
        case ExprKind::kConditional: {
            const auto& conditional = static_cast<const ConditionalExpr&>(expr);
            *out += "select:" + TypeName(expr.type);
            Describe(*conditional.condition, out);
            Describe(*conditional.if_true, out);
            Describe(*conditional.if_false, out);
            return;
        }
        case ExprKind::kUnary:
            *out += "unary:" + TypeName(expr.type);
            Describe(*static_cast<const UnaryExpr&>(expr).operand, out);
            return;
        default: *out += TypeName(expr.type);
    }
}

class ConversionTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ConversionTreeTest, EveryConversionIsACast) {
    const TreeCase& c = GetParam();
    const auto result = AnalyzeSource(ProbeSource(c.declarations, c.expression));
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_FALSE(result->diagnostics.HasError()) << result->Messages();
    std::string tree;
    Describe(*result->Probe(), &tree);
    EXPECT_EQ(tree, c.tree);
}

INSTANTIATE_TEST_SUITE_P(
    Semantic, ConversionTreeTest,
    ::testing::Values(
        TreeCase{"ScalarOperandBroadcast", "float3 a; int b;", "a + b",
                 "binary:float3@float3 float3 cast:float3 int"},
        TreeCase{"VectorTruncatedToTheShorter", "float4 a; float2 b;", "a - b",
                 "binary:float2@float2 cast:float2 float4 float2"},
        TreeCase{"ComparisonComparesInTheCommonType", "int2 a; float b;", "a < b",
                 "binary:bool2@float2 cast:float2 int2 cast:float2 float"},
        TreeCase{"LogicalOperandsBecomeBool", "float2 a; int b;", "a || b",
                 "binary:bool2@bool2 cast:bool2 float2 cast:bool2 int"},
        TreeCase{"CompoundAssignmentConvertsTheRight", "static int i;", "i += 0.5",
                 "binary:int@float int float"},
        TreeCase{"CompoundAssignmentTruncates", "static float2 v; float4 w;", "v *= w",
                 "binary:float2@float2 float2 cast:float2 float4"},
        TreeCase{"AssignmentConverts", "static float3 v; int i;", "v = i",
                 "binary:float3@float3 float3 cast:float3 int"},
        TreeCase{"SelectWithAScalarCondition", "float c; float3 a; int b;", "c ? a : b",
                 "select:float3 cast:bool float float3 cast:float3 int"},
        TreeCase{"SelectWithAVectorCondition", "float4 c; float a; float b;", "c ? a : b",
                 "select:float4 cast:bool4 float4 cast:float4 float cast:float4 float"},
        TreeCase{"NotConvertsToBool", "int3 v;", "!v", "unary:bool3 cast:bool3 int3"},
        TreeCase{"IntrinsicArgumentsTakeTheResultShape", "float3 a; float t;", "lerp(a, 0, t)",
                 "call:float3 float3 cast:float3 int cast:float3 float"},
        TreeCase{"IntrinsicArgumentsBecomeFloat", "int2 i;", "floor(i)",
                 "call:float2 cast:float2 int2"},
        TreeCase{"MulInnerDimensionsCast", "float4 v; float3x3 m;", "mul(v, m)",
                 "call:float3 cast:float3 float4 float3x3"},
        TreeCase{"MulSharesTheKind", "int3 v; float3x3 m;", "mul(v, m)",
                 "call:float3 cast:float3 int3 float3x3"},
        TreeCase{"TextureCoordinatesConvert", "sampler2D s; float3 p;", "tex2D(s, p)",
                 "call:float4 sampler2D cast:float2 float3"},
        TreeCase{"DeterminantTakesASquare", "float2x3 m;", "determinant(m)",
                 "call:float cast:float2x2 float2x3"},
        TreeCase{"ConstructorArgumentsStay", "int2 a; bool b;", "float3(a, b)",
                 "call:float3 int2 bool"},
        TreeCase{"UserCallArgumentsConvert", "void g(float2 v, out int o) { o = 0; } int x;",
                 "static int r; g(x, r)", "call:void cast:float2 int int"},
        TreeCase{"ExplicitCastStays", "float4 v;", "(int2)v", "explicit:int2 float4"}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

TEST(SemanticTest, InitializerListsTakeTheDeclaredTypeAndKeepTheirLeaves) {
    const auto result = AnalyzeSource(ProbeSource(
        "struct S { int2 a; float b[2]; };", "S s = {1.5, {true, 2}, 3}; float2x3 v = {s, 5, 6}"));
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "");
    const auto& body = static_cast<const BlockStmt&>(*result->Function("probe")->body);
    const auto& s = *static_cast<const DeclStmt&>(*body.statements[0]).vars[0];
    const auto& list = static_cast<const InitListExpr&>(*s.initializer);
    EXPECT_EQ(TypeName(list.type), "S");
    EXPECT_EQ(TypeName(list.elements[0]->type), "float");
    EXPECT_EQ(list.elements[1]->kind, ExprKind::kInitList);
    EXPECT_EQ(TypeName(static_cast<const InitListExpr&>(*list.elements[1]).elements[0]->type),
              "bool");
    const auto& v = *static_cast<const DeclStmt&>(*body.statements[1]).vars[0];
    EXPECT_EQ(TypeName(v.initializer->type), "float2x3");
    EXPECT_EQ(TypeName(static_cast<const InitListExpr&>(*v.initializer).elements[0]->type), "S");
}

TEST(SemanticTest, UnsizedArraysTakeTheirSizeFromTheInitializer) {
    const auto result =
        AnalyzeSource(ProbeSource("", "float2 a[] = {1, 2, {3, 4}, float2(5, 6)}; a"));
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "");
    EXPECT_EQ(TypeName(result->Probe()->type), "float2[3]");
}

// ---- Lvalues ----

struct LvalueCase {
    const char* expression;
    bool lvalue;
};

void PrintTo(const LvalueCase& c, std::ostream* out) { *out << c.expression; }

class LvalueTest : public ::testing::TestWithParam<LvalueCase> {};

TEST_P(LvalueTest, MarksWhatCanBeWritten) {
    const LvalueCase& c = GetParam();
    const auto result =
        AnalyzeSource(ProbeSource("float4 u; static float4 s; static const float4 k = 1;",
                                  std::string("float4 v = 0; float2x2 m = 0; ") + c.expression));
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_FALSE(result->diagnostics.HasError()) << result->Messages();
    EXPECT_EQ(result->Probe()->is_lvalue, c.lvalue);
}

INSTANTIATE_TEST_SUITE_P(
    Semantic, LvalueTest,
    ::testing::Values(LvalueCase{"v", true}, LvalueCase{"v.zx", true}, LvalueCase{"v.xx", false},
                      LvalueCase{"v.wzyx.yw", true}, LvalueCase{"m._m01_m10", true},
                      LvalueCase{"m._11_11", false}, LvalueCase{"m[1].y", true},
                      LvalueCase{"s", true}, LvalueCase{"u", false}, LvalueCase{"k", false},
                      LvalueCase{"(int4)v", true}, LvalueCase{"(float2)v", false},
                      LvalueCase{"v + 1", false}, LvalueCase{"float4(v)", false}),
    [](const ::testing::TestParamInfo<LvalueCase>& info) {
        return "Case" + std::to_string(info.index);
    });

// ---- What is refused, with the message at the construct ----

struct RefusalCase {
    const char* name;
    const char* source;
    const char* messages;  // every message, exactly
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesAtTheConstruct) {
    const RefusalCase& c = GetParam();
    const auto result = AnalyzeSource(c.source);
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Semantic, RefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownVariable", "float4 main() : COLOR { return 1 + missing; }",
                    "main.fx(1,36): error: 'missing' : unknown variable\n"},
        RefusalCase{"UnknownFunction", "float4 main() : COLOR { return shade(1); }",
                    "main.fx(1,32): error: 'shade' : unknown function\n"},
        RefusalCase{"FunctionUsedBeforeItsDeclaration",
                    "float4 main() : COLOR { return later(); }\nfloat4 later() { return 1; }",
                    "main.fx(1,32): error: 'later' : unknown function\n"},
        RefusalCase{"VariableUsedBeforeItsDeclaration",
                    "float4 main() : COLOR { float a = b; float b = 1; return a; }",
                    "main.fx(1,35): error: 'b' : unknown variable\n"},
        RefusalCase{"RedefinedGlobal", "float a;\nint a;\nfloat4 main() : COLOR { return a; }",
                    "main.fx(2,5): error: redefinition of 'a'\n"},
        RefusalCase{"RedefinedLocal", "float4 main() : COLOR { float a = 1; int a = 2; return a; }",
                    "main.fx(1,42): error: redefinition of 'a'\n"},
        RefusalCase{"LocalHidesAnOuterOne",
                    "float4 main() : COLOR { float a = 1; { int a = 2; } return a; }", ""},
        RefusalCase{"RedefinedFunction",
                    "float f(int x) { return 1; }\nfloat f(int y) { return 2; }\n"
                    "float4 main() : COLOR { return f(1); }",
                    "main.fx(2,7): error: redefinition of 'f'\n"},
        RefusalCase{"AmbiguousCall",
                    "float f(float3 x) { return 1; }\nfloat f(float2 x) { return 2; }\n"
                    "float4 main() : COLOR { return f(float4(1, 2, 3, 4)); }",
                    "main.fx(3,32): error: ambiguous call to 'f'\n"},
        RefusalCase{"NoOverloadFits",
                    "float f(float2 x) { return 1; }\n"
                    "float4 main() : COLOR { return f(float2x2(1, 2, 3, 4)); }",
                    "main.fx(2,32): error: no overload of 'f' takes (float2x2)\n"},
        RefusalCase{"PrototypeNeverDefined",
                    "float4 shade();\nfloat4 main() : COLOR { return shade(); }",
                    "main.fx(2,32): error: 'shade' is called but never defined\n"},
        RefusalCase{"UncalledPrototypeIsFine",
                    "float4 shade();\nfloat4 unused() { return shade(); }\n"
                    "float4 main() : COLOR { return 0; }",
                    ""},
        RefusalCase{"Recursion",
                    "float f(float x) { return x > 1 ? f(x - 1) : x; }\n"
                    "float4 main() : COLOR { return f(3); }",
                    "main.fx(1,35): error: recursive call to 'f'\n"},
        RefusalCase{"RecursionThatDoesNothingIsDropped",
                    "void f(int n) { if (n > 0) f(n - 1); }\n"
                    "float4 main() : COLOR { f(3); return 0; }",
                    ""},
        RefusalCase{"RecursionThatWritesIsRefused",
                    "static int count;\nvoid f(int n) { count += 1; if (n > 0) f(n - 1); }\n"
                    "float4 main() : COLOR { f(3); return count; }",
                    "main.fx(2,40): error: recursive call to 'f'\n"},
        RefusalCase{"MissingReturn",
                    "float f(float x) { if (x > 0) return 1; }\n"
                    "float4 main() : COLOR { return f(2); }",
                    "main.fx(1,7): error: 'f' : not every path returns a value\n"},
        RefusalCase{"ReturnsOnEveryPath",
                    "float f(float x) { if (x > 0) return 1; else { return 2; } }\n"
                    "float g(int n) { switch (n) { case 0: return 1; default: return 2; } }\n"
                    "float h() { for (;;) { return 3; } }\n"
                    "float4 main() : COLOR { return f(2) + g(1) + h(); }",
                    ""},
        RefusalCase{"ValueFromAVoidFunction", "void f() {}\nfloat4 main() : COLOR { return f(); }",
                    "main.fx(2,32): error: cannot convert 'void' to 'float4'\n"},
        RefusalCase{"ReturnWithoutAValue", "float4 main() : COLOR { return; }",
                    "main.fx(1,25): error: 'main' must return a 'float4'\n"},
        RefusalCase{"BreakOutsideALoop", "float4 main() : COLOR { break; return 0; }",
                    "main.fx(1,25): error: 'break' outside a loop or switch\n"},
        RefusalCase{"ContinueInASwitch",
                    "float4 main() : COLOR { switch (1) { default: continue; } return 0; }",
                    "main.fx(1,47): error: 'continue' outside a loop\n"},
        RefusalCase{"DuplicateCase",
                    "float4 main() : COLOR { int n = 1; switch (n) { case 1: case 2 - 1: break; } "
                    "return 0; }",
                    "main.fx(1,62): error: case 1 appears twice\n"},
        RefusalCase{"VectorCondition",
                    "float2 v;\nfloat4 main() : COLOR { if (v) return 1; return 0; }",
                    "main.fx(2,29): error: a condition must be a scalar, not 'float2'\n"},
        RefusalCase{"BitwiseOperator", "int a;\nfloat4 main() : COLOR { return a & 1; }",
                    "main.fx(2,34): error: bitwise operations are not supported in ps_3_0\n"},
        RefusalCase{"ShiftAssignment", "float4 main() : COLOR { int a = 4; a <<= 1; return a; }",
                    "main.fx(1,38): error: bitwise operations are not supported in ps_3_0\n"},
        RefusalCase{"BitwiseNot", "int a;\nfloat4 main() : COLOR { return ~a; }",
                    "main.fx(2,32): error: bitwise operations are not supported in ps_3_0\n"},
        RefusalCase{"WritingAUniform",
                    "float4 tint;\nfloat4 main() : COLOR { tint.x = 1; return tint; }",
                    "main.fx(2,25): error: 'tint' is a global, and globals are read-only unless "
                    "declared static\n"},
        RefusalCase{"WritingAConst",
                    "float4 main() : COLOR { const float k = 2; k += 1; return k; }",
                    "main.fx(1,44): error: 'k' is const and cannot be written\n"},
        RefusalCase{"WritingARepeatedSwizzle",
                    "float4 main() : COLOR { float4 v = 0; v.xx = 1; return v; }",
                    "main.fx(1,39): error: a swizzle that repeats a component cannot be written\n"},
        RefusalCase{"OutArgumentThatIsNoVariable",
                    "void f(out float x) { x = 1; }\n"
                    "float4 main() : COLOR { float y; f(y + 1); return y; }",
                    "main.fx(2,36): error: an out argument of 'f' must be a variable\n"},
        RefusalCase{"InvalidSwizzle", "float4 main() : COLOR { float3 v = 1; return v.xyw.x; }",
                    "main.fx(1,48): error: 'xyw' is not a swizzle of 'float3'\n"},
        RefusalCase{"MixedSwizzleSets", "float4 main() : COLOR { float4 v = 1; return v.xg; }",
                    "main.fx(1,48): error: 'xg' is not a swizzle of 'float4'\n"},
        RefusalCase{"MixedMatrixSwizzleForms",
                    "float4 main() : COLOR { float2x2 m = 1; return m._11_m01.x; }",
                    "main.fx(1,50): error: '_11_m01' is not a swizzle of 'float2x2'\n"},
        RefusalCase{"MatrixSwizzleOutOfRange",
                    "float4 main() : COLOR { float3x2 m = 1; return m._m02; }",
                    "main.fx(1,50): error: '_m02' is not a swizzle of 'float3x2'\n"},
        RefusalCase{"VectorSwizzleOfAMatrix",
                    "float4 main() : COLOR { float2x2 m = 1; return m.x; }",
                    "main.fx(1,50): error: 'x' is not a swizzle of 'float2x2'\n"},
        RefusalCase{"ConstantIndexOutOfBounds",
                    "float4 main() : COLOR { float a[3] = {1, 2, 3}; return a[3]; }",
                    "main.fx(1,58): error: index 3 is out of the bounds of 'float[3]'\n"},
        RefusalCase{"IndexThatIsAVector",
                    "float4 v; int1 i;\nfloat4 main() : COLOR { return v[i]; }",
                    "main.fx(2,34): error: an index must be a scalar, not 'int1'\n"},
        RefusalCase{"IndexingAScalar", "float f;\nfloat4 main() : COLOR { return f[0]; }",
                    "main.fx(2,32): error: 'float' cannot be indexed\n"},
        RefusalCase{"MissingField",
                    "struct S { float a; };\nS s;\nfloat4 main() : COLOR { return s.b; }",
                    "main.fx(3,34): error: 'S' has no member 'b'\n"},
        RefusalCase{"ConstructorComponentCount",
                    "float4 main() : COLOR { return float4(1, 2, 3); }",
                    "main.fx(1,32): error: float4 takes 4 components, but the arguments have 3\n"},
        RefusalCase{"ConstructorOfOneComponentBroadcastsNot",
                    "float4 main() : COLOR { return float2(1).xyxy; }",
                    "main.fx(1,32): error: float2 takes 2 components, but the arguments have 1\n"},
        RefusalCase{"InitializerTooShort", "float4 main() : COLOR { float3 v = {1, 2}; return 0; }",
                    "main.fx(1,36): error: 'v' : the initializer has 2 components, but 'float3' "
                    "has 3\n"},
        RefusalCase{"InitializerTooLong",
                    "float4 main() : COLOR { float2x2 m = {1, {2, 3}, float2(4, 5)}; return 0; }",
                    "main.fx(1,38): error: 'm' : the initializer has 5 components, but "
                    "'float2x2' has 4\n"},
        RefusalCase{"VoidVariable", "float4 main() : COLOR { void v; return 0; }",
                    "main.fx(1,30): error: 'v' : a variable cannot be void\n"},
        RefusalCase{"ArraySizeNotConstant",
                    "float n;\nfloat4 main() : COLOR { float a[n]; return 0; }",
                    "main.fx(2,33): error: an array size must be a constant expression\n"},
        RefusalCase{
            "ArrayTooLarge",
            "typedef float4x4 big[65536];\nbig huge[8];\nfloat4 main() : COLOR { return 0; }",
            "main.fx(2,10): error: an array of 8 'float4x4[65536]' is too large\n"},
        RefusalCase{"StructTooLarge",
                    "typedef float4x4 big[65536];\nstruct S { big a, b, c, d; float e; };\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(2,8): error: 'S' is too large\n"},
        RefusalCase{"MajorityOnAVector",
                    "column_major float3 v;\nfloat4 main() : COLOR { return 0; }",
                    "main.fx(1,1): error: 'column_major' applies only to matrix types, not to "
                    "'float3'\n"},
        RefusalCase{"MajorityAgainstItsTypedef",
                    "typedef column_major float3x3 m3;\nrow_major m3 m;\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(2,1): error: 'row_major' on 'm3', which is column_major\n"},
        RefusalCase{
            "MajorityOnAnArrayTypedef",
            "typedef float2x2 pairs[2];\nrow_major pairs p;\nfloat4 main() : COLOR { return 0; }",
            "main.fx(2,1): error: 'row_major' applies only to matrix types, not to "
            "'float2x2[2]'\n"},
        RefusalCase{"BaseThatIsNoStruct",
                    "typedef float4 colour;\nstruct S : colour { float a; };\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(2,8): error: 'float4' is not a struct: a struct can only derive from "
                    "a struct\n"},
        RefusalCase{
            "UniformInitialValueFromAUniform",
            "float scale;\nfloat2 offset = {scale, 1};\nfloat4 main() : COLOR { return 0; }",
            "main.fx(2,18): error: 'scale' in the initial value of a global: it must be a "
            "literal expression\n"},
        RefusalCase{"UniformInitialValueFromAFunction",
                    "float half_of(float x) { return x / 2; }\nfloat h = half_of(3);\n"
                    "float4 main() : COLOR { return h; }",
                    "main.fx(2,11): error: 'half_of' in the initial value of a global: it must "
                    "be a literal expression\n"},
        RefusalCase{"StaticInitialValueMayCall",
                    "float half_of(float x) { return x / 2; }\nstatic float h = half_of(3);\n"
                    "float4 main() : COLOR { return h; }",
                    ""},
        RefusalCase{"NullForANumber", "float4 v = NULL;\nfloat4 main() : COLOR { return 0; }",
                    "main.fx(1,12): error: NULL can only initialize an object, not 'float4'\n"
                    "main.fx(1,8): warning: initializers of globals are not applied\n"},
        RefusalCase{"OutParameterWithADefault",
                    "void f(out float x = 1) { x = 2; }\nfloat4 main() : COLOR { return 0; }",
                    "main.fx(1,18): error: 'x' is an out parameter and cannot have a default "
                    "value\n"},
        RefusalCase{"DefaultThenNone",
                    "float f(float a = 1, float b) { return a + b; }\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(1,28): error: 'b' needs a default value: it follows a parameter that "
                    "has one\n"},
        RefusalCase{
            "SelectBetweenMatricesThatDoNotNest",
            "float2x3 a; float3x2 b; bool c;\nfloat4 main() : COLOR { return (c ? a : b)[0].x; }",
            "main.fx(2,33): error: '?:' cannot choose between 'float2x3' and 'float3x2'\n"},
        RefusalCase{"SelectConditionOfAnotherShape",
                    "float3 c; float4 a, b;\nfloat4 main() : COLOR { return c ? a : b; }",
                    "main.fx(2,32): error: a 'float3' condition cannot choose between 'float4' "
                    "values\n"},
        RefusalCase{"MixingVectorsAndMatricesInAnIntrinsic",
                    "float2x2 m; float4 v;\nfloat4 main() : COLOR { return max(m, v).x; }",
                    "main.fx(2,32): error: 'max' cannot combine 'float4' and 'float2x2'\n"},
        RefusalCase{"IntrinsicArgumentCount", "float4 main() : COLOR { return lerp(1, 2); }",
                    "main.fx(1,32): error: 'lerp' takes 3 arguments, not 2\n"},
        RefusalCase{"LengthOfAMatrix", "float2x2 m;\nfloat4 main() : COLOR { return length(m); }",
                    "main.fx(2,39): error: 'length' needs vectors, not 'float2x2'\n"},
        RefusalCase{
            "LaterShaderModelIntrinsic", "uint u;\nfloat4 main() : COLOR { return asfloat(u); }",
            "main.fx(2,32): error: 'asfloat' is not available in ps_3_0 (shader model 4 and "
            "later)\n"},
        RefusalCase{"Noise", "float4 main(float2 uv : TEXCOORD0) : COLOR { return noise(uv); }",
                    "main.fx(1,53): error: noise is not available in pixel shaders\n"},
        RefusalCase{"ConflictingAttributes",
                    "float4 main() : COLOR { [branch] [flatten] if (true) return 1; return 0; }",
                    "main.fx(1,35): error: attribute 'flatten' conflicts with 'branch'\n"},
        RefusalCase{"AttributeArgumentsAreChecked",
                    "[numthreads(nowhere)]\nfloat4 main() : COLOR { return 0; }",
                    "main.fx(1,13): error: 'nowhere' : unknown variable\n"},
        RefusalCase{"IntegerPastIntMaxToUint",
                    "float4 main() : COLOR { uint u = 2147483648; return u; }",
                    "main.fx(1,34): error: the integer 2147483648 does not fit an int; write it "
                    "with a u suffix\n"},
        RefusalCase{"NumberArithmeticOnAStruct",
                    "struct S { float a; };\nS s;\nfloat4 main() : COLOR { return s * 2; }",
                    "main.fx(3,34): error: '*' cannot apply to 'S' and 'int'\n"},
        RefusalCase{"CompoundAssignmentThatCannotStore",
                    "float4 main() : COLOR { float4 v = 0; v += float2(1, 2); return v; }",
                    "main.fx(1,41): warning: implicit truncation of vector type\n"
                    "main.fx(1,41): error: '+=' gives a 'float2', which cannot be stored in "
                    "'float4'\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Effect shader objects: a global's initial value may compile a function of
// the file for an effect; that function is no part of this shader.
INSTANTIATE_TEST_SUITE_P(
    CompiledShaders, RefusalTest,
    ::testing::Values(
        RefusalCase{"ShaderObjectsOfEitherKind",
                    "float4 vmain(float4 p : POSITION) : POSITION { return p; }\n"
                    "float4 fun(uniform bool b) : COLOR { return b; }\n"
                    "PixelShader s = compile ps_2_0 fun(true);\n"
                    "VertexShader v = CompileShader(vs_3_0, vmain());\n"
                    "pixelshader a[2] = {compile ps_3_0 fun(false), compile ps_2_b fun(true)};\n"
                    "static PixelShader st = compile ps_1_4 fun(false);\n"
                    "float4 main() : COLOR { return 1; }\n"
                    "technique T { pass P { PixelShader = compile ps_2_0 fun(true); } }",
                    ""},
        RefusalCase{"InAUniformsNumbersWhichAreNotApplied",
                    "float4 fun() { return 0; };\n"
                    "float2 p = {5, CompileShader(ps_2_0, fun())};\n"
                    "const float q = compile ps_2_0 fun();\n"
                    "float4 main() : sv_target { return p.xyxy + q; }",
                    "main.fx(2,8): warning: initializers of globals are not applied\n"
                    "main.fx(3,13): warning: initializers of globals are not applied\n"},
        RefusalCase{"NotAShaderProfile",
                    "float4 fun() { return 0; }\nPixelShader s = compile ps_4_0 fun();\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(2,25): error: 'ps_4_0' is not a shader profile (vs_1_1 ... vs_3_0, "
                    "ps_1_1 ... ps_3_0)\n"},
        RefusalCase{"ProfilesAreWrittenInLowerCase",
                    "float4 fun() { return 0; }\nPixelShader s = CompileShader(PS_2_0, fun());\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(2,31): error: 'PS_2_0' is not a shader profile (vs_1_1 ... vs_3_0, "
                    "ps_1_1 ... ps_3_0)\n"},
        RefusalCase{"UnknownFunction",
                    "PixelShader s = compile ps_2_0 shade();\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(1,32): error: 'shade' : unknown function\n"},
        RefusalCase{"FunctionDeclaredLater",
                    "float4 fun() { return 0; }\n"
                    "PixelShader s[2] = {compile ps_2_0 fun(), CompileShader(ps_2_0, main())};\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(2,65): error: 'main' : unknown function\n"},
        RefusalCase{"NotAnArraySize",
                    "float4 fun() { return 0; };\n\nfloat a[CompileShader(ps_2_0, main())];\n\n"
                    "float4 main() : sv_target { return 0; }",
                    "main.fx(3,9): error: an array size must be a constant expression\n"},
        RefusalCase{"NotAVectorSize",
                    "float4 fun() { return 0; }\nvector<float, compile ps_2_0 fun()> v;\n"
                    "float4 main() : COLOR { return 0; }",
                    "main.fx(2,15): error: a size of vector must be a constant from 1 to 4\n"},
        RefusalCase{"NotANumberToComputeWith",
                    "float4 fun() { return 0; }\nfloat x = 1 + compile ps_2_0 fun();\n"
                    "float4 main() : COLOR { return x; }",
                    "main.fx(2,13): error: '+' cannot apply to 'int' and 'string'\n"
                    "main.fx(2,7): warning: initializers of globals are not applied\n"},
        RefusalCase{"NotInAStaticsNumbers",
                    "float4 fun() { return 0; }\n"
                    "static float2 p = {5, CompileShader(ps_2_0, fun())};\n"
                    "float4 main() : COLOR { return p.xyxy; }",
                    "main.fx(2,23): error: cannot convert 'string' to 'float'\n"},
        RefusalCase{"NotInAFunction",
                    "float4 fun() { return 0; }\n"
                    "float4 main() : COLOR { PixelShader s = compile ps_2_0 fun(); return 0; }",
                    "main.fx(2,41): error: a compiled shader can only be the initial value of a "
                    "global\n"},
        RefusalCase{"NotAValueToReturn",
                    "float4 fun() { return 0; }\n"
                    "float4 main() : COLOR { return CompileShader(ps_2_0, fun()); }",
                    "main.fx(2,32): error: a compiled shader can only be the initial value of a "
                    "global\n"},
        RefusalCase{"NotAStatement",
                    "float4 fun() { return 0; }\n"
                    "float4 main() : COLOR { CompileShader(ps_2_0, fun()); return 0; }",
                    "main.fx(2,25): error: a compiled shader can only be the initial value of a "
                    "global\n"},
        RefusalCase{"NotADefaultValue",
                    "float4 fun() { return 0; }\n"
                    "float4 main(uniform PixelShader s = compile ps_2_0 fun()) : COLOR "
                    "{ return 0; }",
                    "main.fx(2,37): error: a compiled shader can only be the initial value of a "
                    "global\n"},
        RefusalCase{"ShaderObjectIsNoNumber",
                    "float4 fun() { return 0; }\nPixelShader s = compile ps_2_0 fun();\n"
                    "float4 main() : COLOR { return s; }",
                    "main.fx(3,32): error: cannot convert 'string' to 'float4'\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(SemanticTest, CompiledFunctionsAreNoPartOfTheShader) {
    const auto result = AnalyzeSource(R"(float4 tint;
float4 fun(uniform float4 c) : COLOR { return c * tint; }
static PixelShader shader = compile ps_2_0 fun(tint);
float4 main() : COLOR { shader; return 1; }
)");
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "");
    ASSERT_EQ(result->shader.functions.size(), 1u);
    EXPECT_EQ(result->shader.functions[0]->name, "main");
    EXPECT_FALSE(result->Global("tint")->is_used);
    EXPECT_TRUE(result->Global("shader")->is_used);
    const auto& compile = static_cast<const CallExpr&>(*result->Global("shader")->initializer);
    EXPECT_EQ(compile.shader_profile, "ps_2_0");
    EXPECT_EQ(compile.target, CallExpr::Target::kUnresolved);
    EXPECT_EQ(compile.function, nullptr);
    EXPECT_EQ(TypeName(compile.type), "string");
}

// ---- Scopes ----

TEST(SemanticTest, ForLoopVariableStaysDeclaredAfterItsLoop) {
    const auto result = AnalyzeSource(R"(float4 main() : COLOR {
    float sum = 0;
    for (int k = 0; k < 3; k++) sum += k;
    for (int k = 0; k < 2; k++) sum += 1;
    return float4(sum, k, 0, 1);
})");
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(),
              "main.fx(4,14): warning: 'k' stays declared after its for loop\n");
    // `k` after the loops is the second loop's.
    const auto& body = static_cast<const BlockStmt&>(*result->Function("main")->body);
    const auto& second = static_cast<const ForStmt&>(*body.statements[2]);
    const VarDecl* second_k = static_cast<const DeclStmt&>(*second.init).vars[0].get();
    const auto& returned = static_cast<const ReturnStmt&>(*body.statements[3]);
    const auto& constructor = static_cast<const CallExpr&>(*returned.value);
    ASSERT_EQ(constructor.arguments[1]->kind, ExprKind::kName);
    EXPECT_EQ(static_cast<const NameExpr&>(*constructor.arguments[1]).decl, second_k);
}

TEST(SemanticTest, ForLoopVariableDoesNotLeaveItsBlock) {
    const auto result = AnalyzeSource(R"(float4 main() : COLOR {
    { for (int k = 0; k < 3; k++) {} }
    return k;
})");
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "main.fx(3,12): error: 'k' : unknown variable\n");
}

TEST(SemanticTest, LocalTypedefHidesABuiltInName) {
    const auto result = AnalyzeSource(ProbeSource("", "typedef float2 float; float v = {1, 2}; v"));
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "");
    EXPECT_EQ(TypeName(result->Probe()->type), "float2");
}

// ---- Samplers ----

struct SamplerCase {
    const char* name;
    const char* source;
    const char* messages;
    SamplerDim dim;  // of global `s`, when the source compiles
};

void PrintTo(const SamplerCase& c, std::ostream* out) { *out << c.name; }

class SamplerTest : public ::testing::TestWithParam<SamplerCase> {};

TEST_P(SamplerTest, DimensionComesFromTheCalls) {
    const SamplerCase& c = GetParam();
    const auto result = AnalyzeSource(c.source);
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), c.messages);
    if (result->diagnostics.HasError()) return;
    const VarDecl* s = result->Global("s");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_used);
    ASSERT_EQ(result->shader.sampler_dims.count(s), 1u);
    EXPECT_EQ(static_cast<int>(result->shader.sampler_dims.at(s)), static_cast<int>(c.dim));
}

constexpr const char* kUv = "float4 main(float2 uv : TEXCOORD0) : COLOR ";

INSTANTIATE_TEST_SUITE_P(
    Semantic, SamplerTest,
    ::testing::Values(
        SamplerCase{
            "PlainSamplerAs2D",
            "sampler s;\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }", "",
            SamplerDim::k2D},
        SamplerCase{
            "PlainSamplerAs1D",
            "sampler s;\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return tex1D(s, uv.x); }", "",
            SamplerDim::k1D},
        SamplerCase{"TypedSampler",
                    "sampler3D s;\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return tex3D(s, "
                    "uv.xyx); }",
                    "", SamplerDim::k3D},
        SamplerCase{"ThroughAParameter",
                    "sampler s;\nfloat4 look(sampler t, float2 p) { return tex2Dlod(t, float4(p, "
                    "0, 0)); }\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return look(s, uv); }",
                    "", SamplerDim::k2D},
        SamplerCase{"ThroughATypedParameter",
                    "sampler s;\nfloat4 look(sampler1D t, float p) { return 0; }\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return look(s, uv.x); }",
                    "", SamplerDim::k1D},
        SamplerCase{
            "PlainSamplerAsCube",
            "sampler s;\nfloat4 main(float3 d : TEXCOORD0) : COLOR { return texCUBE(s, d); }", "",
            SamplerDim::kCube},
        SamplerCase{
            "TypedSamplerOfAnotherDimension",
            "sampler2D s;\nfloat4 main(float3 p : TEXCOORD0) : COLOR { return tex3D(s, p); }",
            "main.fx(2,52): error: tex3D needs a sampler3D, but 's' is a sampler2D\n",
            SamplerDim::kAny},
        SamplerCase{"TwoDimensions",
                    "sampler s;\nfloat4 main(float3 uv : TEXCOORD0) : COLOR { return tex2D(s, "
                    "uv.xy) + tex3D(s, uv); }",
                    "main.fx(2,71): error: 's' is sampled as 3D here, but as 2D before: a sampler "
                    "has one dimension\n",
                    SamplerDim::kAny},
        // D3D9 keeps a 1D texture as a 2D one.
        SamplerCase{"OneAndTwoDimensionsAreOne",
                    "sampler s;\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return tex1D(s, "
                    "uv.x) + tex2D(s, uv); }",
                    "", SamplerDim::k2D},
        SamplerCase{"TwoDimensionsInAnUncalledFunctionAreFine",
                    "sampler s;\nfloat4 other(float2 uv) { return tex1D(s, uv.x); }\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }",
                    "", SamplerDim::k2D},
        SamplerCase{"SamplerStateIsIgnored",
                    "texture t;\nsampler s = sampler_state { Texture = <t>; };\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }",
                    "main.fx(2,13): warning: sampler_state settings are not applied\n",
                    SamplerDim::k2D},
        SamplerCase{
            "NotASampler",
            "float4 s;\nfloat4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }",
            "main.fx(2,59): error: 'tex2D' needs a sampler, but 's' is a 'float4'\n",
            SamplerDim::kAny}),
    [](const ::testing::TestParamInfo<SamplerCase>& info) { return std::string(info.param.name); });

// ---- The entry point ----

struct EntryCase {
    const char* name;
    const char* source;
    const char* messages;
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

class EntryPointTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryPointTest, ChecksInputsAndOutputs) {
    const EntryCase& c = GetParam();
    const auto result = AnalyzeSource(c.source, "ps_main");
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Semantic, EntryPointTest,
    ::testing::Values(
        EntryCase{"Missing", "float4 main() : COLOR { return 0; }",
                  "main.fx(1,1): error: entry point 'ps_main' not found\n"},
        EntryCase{"OnlyAPrototype", "float4 ps_main() : COLOR;",
                  "main.fx(1,1): error: entry point 'ps_main' not found\n"},
        EntryCase{"ReturnWithoutSemantic", "float4 ps_main() { return 0; }",
                  "main.fx(1,8): error: the return value of 'ps_main' is an output without a "
                  "semantic\n"},
        EntryCase{"StructOutputs",
                  "struct Out { float4 c : COLOR0; float4 d : SV_Target1; float z : DEPTH; };\n"
                  "Out ps_main() { Out o = (Out)0; return o; }",
                  ""},
        EntryCase{"StructFieldWithoutSemantic",
                  "struct Out { float4 c : COLOR0; float4 d; };\nOut ps_main() { return (Out)0; }",
                  "main.fx(2,5): error: field 'd' of the return value of 'ps_main' is an output "
                  "without a semantic\n"},
        EntryCase{"OutParameters",
                  "void ps_main(float2 uv : TEXCOORD0, out float4 c : COLOR, out float z : DEPTH) "
                  "{ c = uv.xyxy; z = 0; }",
                  ""},
        EntryCase{"FifthColour", "float4 ps_main() : COLOR4 { return 0; }",
                  "main.fx(1,20): error: the return value of 'ps_main': 'COLOR4' is beyond "
                  "COLOR0..COLOR3\n"},
        EntryCase{
            "ColourTwice",
            "void ps_main(out float4 a : COLOR0, out float4 b : SV_TARGET0) { a = 0; b = 0; }",
            "main.fx(1,52): error: parameter 'b' of 'ps_main': SV_TARGET0 is already written by "
            "parameter 'a' of 'ps_main'\n"},
        EntryCase{"NotAnOutput", "float4 ps_main() : TEXCOORD0 { return 0; }",
                  "main.fx(1,20): error: the return value of 'ps_main': 'TEXCOORD0' is not a pixel "
                  "shader output semantic in ps_3_0\n"},
        EntryCase{"InputWithoutSemantic", "float4 ps_main(float2 uv) : COLOR { return uv.xyxy; }",
                  "main.fx(1,23): error: parameter 'uv' of 'ps_main' is an input without a "
                  "semantic\n"},
        EntryCase{"VposOfTwoComponents",
                  "float4 ps_main(float2 p : VPOS, float f : VFACE) : COLOR { return p.xyxy * f; }",
                  ""},
        EntryCase{"VposOfFour", "float4 ps_main(float4 p : VPOS) : COLOR { return p; }", ""},
        EntryCase{"VfaceOfTwo", "float4 ps_main(float2 f : VFACE) : COLOR { return f.xyxy; }",
                  "main.fx(1,27): error: parameter 'f' of 'ps_main': 'VFACE' takes one "
                  "component, not a 'float2'\n"},
        EntryCase{"TenInputs",
                  "struct In { float4 a[8] : TEXCOORD0; float4 b : COLOR0; float4 c : COLOR1; };\n"
                  "float4 ps_main(In i, float2 p : VPOS) : COLOR { return i.a[7] + i.c; }",
                  ""},
        EntryCase{"ElevenInputs",
                  "struct In { float4 a[8] : TEXCOORD0; float4 b : COLOR0; float4 c : COLOR1; };\n"
                  "float4 ps_main(In i, float e : TEXCOORD8) : COLOR { return i.a[7] + e; }",
                  "main.fx(2,8): error: 'ps_main' needs 11 input registers, but ps_3_0 has 10\n"}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(SemanticTest, GlobalsAreUniformsUsedByTheCallTree) {
    const auto result = AnalyzeSource(R"(float4 tint;
const float scale = 2;
static float4 cache = tint * 2;
static const float kHalf = 0.5;
sampler2D image;
float4 unused_value;
float4 helper(float2 uv) { return tex2D(image, uv) * scale; }
float4 never_called() { return unused_value; }
float4 main(float2 uv : TEXCOORD0, uniform float4 bias) : COLOR {
    return helper(uv) + cache * kHalf + bias;
}
)");
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(),
              "main.fx(2,13): warning: initializers of globals are not applied\n");
    struct Expected {
        const char* name;
        bool uniform;
        bool used;
    };
    const Expected expected[] = {{"tint", true, true},   {"scale", true, true},
                                 {"cache", false, true}, {"kHalf", false, true},
                                 {"image", false, true}, {"unused_value", true, false}};
    ASSERT_EQ(result->shader.globals.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const VarDecl* global = result->shader.globals[i];
        EXPECT_EQ(global->name, expected[i].name);
        EXPECT_EQ(global->is_uniform, expected[i].uniform) << global->name;
        EXPECT_EQ(global->is_used, expected[i].used) << global->name;
    }
    ASSERT_EQ(result->shader.uniform_parameters.size(), 1u);
    EXPECT_EQ(result->shader.uniform_parameters[0]->name, "bias");
    EXPECT_TRUE(result->shader.uniform_parameters[0]->is_uniform);
    ASSERT_EQ(result->shader.functions.size(), 2u);
    EXPECT_EQ(result->shader.functions[0]->name, "helper");
    EXPECT_EQ(result->shader.functions[1]->name, "main");
}

TEST(SemanticTest, PackMatrixDecidesTheMajorityWhereItStands) {
    const auto result = AnalyzeSource(R"(float2x2 before;
#pragma pack_matrix(row_major)
float2x2 after;
column_major float2x2 marked;
typedef float3x3 plain_t;
#pragma pack_matrix(column_major)
float4 main() : COLOR { return before[0].x + after[0].x + marked[0].x; }
)");
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "");
    EXPECT_FALSE(result->Global("before")->type->row_major);
    EXPECT_TRUE(result->Global("after")->type->row_major);
    EXPECT_FALSE(result->Global("marked")->type->row_major);
}

TEST(SemanticTest, TypeNamesAreTheShadersOwn) {
    TypeTable types;
    struct Named {
        const Type* type;
        const char* name;
    };
    const Type* float3 = types.Vector(ScalarKind::kFloat, 3);
    const Named cases[] = {
        {types.Scalar(ScalarKind::kUint), "uint"},
        {float3, "float3"},
        {types.Matrix(ScalarKind::kHalf, 2, 4, true), "half2x4"},
        {types.Array(types.Array(float3, 3), 2), "float3[2][3]"},
        {types.Sampler(SamplerDim::kCube), "samplerCUBE"},
        {types.Sampler(SamplerDim::kAny), "sampler"},
        {types.ComparisonSampler(), "SamplerComparisonState"},
        {types.Texture(SamplerDim::k2D), "Texture2D"},
        {types.Texture(SamplerDim::kAny), "texture"},
        {types.Void(), "void"},
    };
    for (const Named& c : cases) EXPECT_EQ(TypeName(c.type), c.name);
    // Interned: the same type is the same pointer.
    EXPECT_EQ(types.Array(float3, 4), types.Array(types.Vector(ScalarKind::kFloat, 3), 4));
    EXPECT_NE(types.Matrix(ScalarKind::kFloat, 2, 2, true),
              types.Matrix(ScalarKind::kFloat, 2, 2, false));
    EXPECT_EQ(types.Array(float3, 4)->ComponentCount(), 12u);
}

TEST(SemanticTest, IntrinsicNamesRoundTrip) {
    for (uint16_t i = 0; i < static_cast<uint16_t>(IntrinsicId::kCount); ++i) {
        const auto id = static_cast<IntrinsicId>(i);
        const bool method = id >= IntrinsicId::kSample;
        const IntrinsicInfo* info =
            method ? FindTextureMethod(IntrinsicName(id)) : FindIntrinsic(IntrinsicName(id));
        ASSERT_NE(info, nullptr) << IntrinsicName(id);
        EXPECT_EQ(info->id, id) << IntrinsicName(id);
    }
    EXPECT_EQ(FindIntrinsic("Sample"), nullptr);
    EXPECT_EQ(FindIntrinsic("tex2d"), nullptr);
}

TEST(SemanticTest, DeepExpressionsAreAnalyzedWithinTheParsersBound) {
    std::string sum = "1";
    for (int i = 0; i < 3000; ++i) sum += " + 1";
    const auto result = AnalyzeSource("float4 main() : COLOR { return " + sum + "; }");
    ASSERT_TRUE(result->parsed) << result->Messages();
    EXPECT_EQ(result->Messages(), "");
}

}  // namespace
}  // namespace hlsl
