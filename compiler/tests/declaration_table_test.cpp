// Declarations as the Windows compiler takes them for ps_3_0: the storage
// classes and modifiers each place allows (global, local, parameter, struct
// field, return type, typedef) and the pairs that contradict; repeated
// modifiers; const without a value; array sizes; declarations of nothing;
// reserved words as names; where strings may stand.
#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"
#include "tests/compile_cases.h"

namespace hlsl {
namespace {

// Every message of the whole front end, parse errors included, or "" when
// the source compiles.
std::string Compile(const std::string& source) {
    std::string errors;
    for (const std::string& error : testing::FrontEndErrors(source)) errors += error;
    return errors;
}

constexpr const char* kEntry = "float4 main() : COLOR { return 0; }\n";

struct DeclarationCase {
    const char* name;
    const char* source;  // kEntry is appended
    const char* error;   // the first error, exactly; "" when Windows takes it
};

void PrintTo(const DeclarationCase& c, std::ostream* out) { *out << c.name; }

class DeclarationTable : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclarationTable, TakesWhatWindowsTakes) {
    const DeclarationCase& c = GetParam();
    const std::string errors = Compile(std::string(c.source) + kEntry);
    const std::string first = errors.substr(0, errors.find('\n') + (errors.empty() ? 0 : 1));
    EXPECT_EQ(first, c.error) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    GlobalVariables, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"Static", "static float a;\n", ""},
        DeclarationCase{"Uniform", "uniform float a;\n", ""},
        DeclarationCase{"Extern", "extern float a;\n", ""},
        DeclarationCase{"Shared", "shared float a;\n", ""},
        DeclarationCase{"Const", "const float a;\n", ""},
        DeclarationCase{"ConstUniform", "const uniform float4 a;\n", ""},
        DeclarationCase{"StaticConstWithoutValue", "static const float a;\n", ""},
        DeclarationCase{"Precise", "precise float a;\n", ""},
        DeclarationCase{"RowMajor", "row_major float4x4 m;\n", ""},
        DeclarationCase{"ExternUniform", "extern uniform float a;\n", ""},
        DeclarationCase{"Volatile", "volatile float a;\n",
                        "main.fx(1,1): error: 'a' : 'volatile' cannot apply to a global "
                        "variable\n"},
        DeclarationCase{"GroupShared", "groupshared float a;\n",
                        "main.fx(1,1): error: 'a' : 'groupshared' cannot apply to a global "
                        "variable\n"},
        DeclarationCase{"In", "in float a;\n",
                        "main.fx(1,1): error: 'a' : 'in' cannot apply to a global variable\n"},
        DeclarationCase{"Out", "out float a;\n",
                        "main.fx(1,1): error: 'a' : 'out' cannot apply to a global variable\n"},
        DeclarationCase{"Inout", "inout float a;\n",
                        "main.fx(1,1): error: 'a' : 'inout' cannot apply to a global variable\n"},
        DeclarationCase{"NoInterpolation", "nointerpolation float a;\n",
                        "main.fx(1,1): error: 'a' : 'nointerpolation' cannot apply to a global "
                        "variable\n"},
        DeclarationCase{"Centroid", "centroid float a;\n",
                        "main.fx(1,1): error: 'a' : 'centroid' cannot apply to a global "
                        "variable\n"},
        DeclarationCase{"Inline", "inline float a;\n",
                        "main.fx(1,1): error: 'a' : 'inline' cannot apply to a global variable\n"},
        DeclarationCase{"StaticUniform", "static uniform float a;\n",
                        "main.fx(1,1): error: 'a' : 'static' and 'uniform' cannot both apply\n"},
        DeclarationCase{"ExternStatic", "extern static float a;\n",
                        "main.fx(1,1): error: 'a' : 'static' and 'extern' cannot both apply\n"},
        DeclarationCase{"OneMessageForAllDeclarators", "static extern float a, b, c;\n",
                        "main.fx(1,1): error: 'a' : 'static' and 'extern' cannot both apply\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    LocalVariables, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"Static", "void f() { static float a; }\n", ""},
        DeclarationCase{"Volatile", "void f() { volatile float a = 1; }\n", ""},
        DeclarationCase{"ConstWithValue", "void f() { const float a = 1; }\n", ""},
        DeclarationCase{"StaticConstWithoutValue", "void f() { static const float a; }\n", ""},
        DeclarationCase{"Precise", "void f() { precise float a = 1; }\n", ""},
        DeclarationCase{"ColumnMajor", "void f() { column_major float2x2 m = 0; }\n", ""},
        DeclarationCase{"ConstWithoutValue", "void f() { const float a; }\n",
                        "main.fx(1,24): error: 'a' : a const local variable needs an initial "
                        "value\n"},
        DeclarationCase{"ConstAssignedLater", "void f() { const float a = 1; a = 2; }\n",
                        "main.fx(1,31): error: 'a' is const and cannot be written\n"},
        DeclarationCase{"Uniform", "void f() { uniform float a; }\n",
                        "main.fx(1,12): error: 'a' : 'uniform' cannot apply to a local "
                        "variable\n"},
        DeclarationCase{"Extern", "void f() { extern float a; }\n",
                        "main.fx(1,12): error: 'a' : 'extern' cannot apply to a local "
                        "variable\n"},
        DeclarationCase{"Shared", "void f() { shared float a; }\n",
                        "main.fx(1,12): error: 'a' : 'shared' cannot apply to a local "
                        "variable\n"},
        DeclarationCase{"Out", "void f() { out float a; }\n",
                        "main.fx(1,12): error: 'a' : 'out' cannot apply to a local variable\n"},
        DeclarationCase{"Linear", "void f() { linear float a; }\n",
                        "main.fx(1,12): error: 'a' : 'linear' cannot apply to a local "
                        "variable\n"},
        DeclarationCase{"InForInit", "void f() { for (uniform int i = 0; i < 2; ++i) {} }\n",
                        "main.fx(1,17): error: 'i' : 'uniform' cannot apply to a local "
                        "variable\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Parameters, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"InOutInout",
                        "void f(in float a, out float b, inout float c, in out float d) "
                        "{ b = a; }\n",
                        ""},
        DeclarationCase{"Uniform", "float f(uniform float a) { return a; }\n", ""},
        DeclarationCase{"ConstIn", "float f(const in float a) { return a; }\n", ""},
        DeclarationCase{"Interpolation",
                        "float f(centroid float a, nointerpolation float b, linear float c, "
                        "noperspective float d, sample float e) { return a; }\n",
                        ""},
        DeclarationCase{"PreciseOut", "void f(out precise float a) { a = 1; }\n", ""},
        DeclarationCase{"Static", "float f(static float a) { return a; }\n",
                        "main.fx(1,9): error: 'a' : 'static' cannot apply to a parameter\n"},
        DeclarationCase{"Extern", "float f(extern float a) { return a; }\n",
                        "main.fx(1,9): error: 'a' : 'extern' cannot apply to a parameter\n"},
        DeclarationCase{"Volatile", "float f(volatile float a) { return a; }\n",
                        "main.fx(1,9): error: 'a' : 'volatile' cannot apply to a parameter\n"},
        DeclarationCase{"Shared", "float f(shared float a) { return a; }\n",
                        "main.fx(1,9): error: 'a' : 'shared' cannot apply to a parameter\n"},
        DeclarationCase{"ConstOut", "void f(const out float a) { }\n",
                        "main.fx(1,8): error: 'a' : 'const' and 'out' cannot both apply\n"},
        DeclarationCase{"ConstInout", "void f(const inout float a) { }\n",
                        "main.fx(1,8): error: 'a' : 'const' and 'inout' cannot both apply\n"},
        DeclarationCase{"UniformOut", "void f(out uniform float a) { a = 1; }\n",
                        "main.fx(1,8): error: 'a' : 'uniform' and 'out' cannot both apply\n"},
        DeclarationCase{"UniformInout", "void f(in out uniform float a) { }\n",
                        "main.fx(1,8): error: 'a' : 'uniform' and 'inout' cannot both apply\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    StructFields, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"Interpolation",
                        "struct S { centroid float a; nointerpolation float b; "
                        "noperspective float c; linear float d; sample float e; };\n",
                        ""},
        DeclarationCase{"MajorityAndPrecise",
                        "struct S { row_major float4x4 m; precise float a; const float b; };\n",
                        ""},
        DeclarationCase{"Static", "struct S { static float a; };\n",
                        "main.fx(1,12): error: 'a' : 'static' cannot apply to a struct field\n"},
        DeclarationCase{"Uniform", "struct S { uniform float a; };\n",
                        "main.fx(1,12): error: 'a' : 'uniform' cannot apply to a struct field\n"},
        DeclarationCase{"Extern", "struct S { extern float a; };\n",
                        "main.fx(1,12): error: 'a' : 'extern' cannot apply to a struct field\n"},
        DeclarationCase{"In", "struct S { in float a; };\n",
                        "main.fx(1,12): error: 'a' : 'in' cannot apply to a struct field\n"},
        DeclarationCase{"InLocalStruct", "void f() { struct L { out float a; }; }\n",
                        "main.fx(1,23): error: 'a' : 'out' cannot apply to a struct field\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    ReturnTypesAndTypedefs, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"Inline", "inline float f() { return 1; }\n", ""},
        DeclarationCase{"Precise", "precise float f() { return 1; }\n", ""},
        DeclarationCase{"RowMajor", "row_major float2x2 f() { return 1; }\n", ""},
        DeclarationCase{"Uniform", "uniform float f() { return 1; }\n",
                        "main.fx(1,1): error: 'f' : 'uniform' cannot apply to a function's "
                        "return type\n"},
        DeclarationCase{"Out", "out float f() { return 1; }\n",
                        "main.fx(1,1): error: 'f' : 'out' cannot apply to a function's return "
                        "type\n"},
        DeclarationCase{"Centroid", "centroid float f() { return 1; }\n",
                        "main.fx(1,1): error: 'f' : 'centroid' cannot apply to a function's "
                        "return type\n"},
        DeclarationCase{"TypedefConstPreciseMajority",
                        "typedef const precise row_major float2x2 m_t;\n"
                        "void f() { const precise row_major m_t m = 1; }\n",
                        ""},
        DeclarationCase{"TypedefStatic", "typedef static float s_t;\n",
                        "main.fx(1,9): error: 's_t' : 'static' cannot apply to a typedef\n"},
        DeclarationCase{"TypedefUniform", "typedef uniform float u_t;\n",
                        "main.fx(1,9): error: 'u_t' : 'uniform' cannot apply to a typedef\n"},
        DeclarationCase{"TypedefIn", "typedef in float i_t;\n",
                        "main.fx(1,9): error: 'i_t' : 'in' cannot apply to a typedef\n"}),
    testing::CaseName());

// Written twice is refused, whatever the modifier; a typedef's modifier
// written again on the variable is no repetition.
INSTANTIATE_TEST_SUITE_P(
    RepeatedModifiers, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"Const", "const const float a;\n",
                        "main.fx(1,7): error: 'const' is given twice\n"},
        DeclarationCase{"Static", "static static float a;\n",
                        "main.fx(1,8): error: 'static' is given twice\n"},
        DeclarationCase{"Uniform", "uniform uniform float a;\n",
                        "main.fx(1,9): error: 'uniform' is given twice\n"},
        DeclarationCase{"RowMajor", "row_major row_major float4x4 m;\n",
                        "main.fx(1,11): error: 'row_major' is given twice\n"},
        DeclarationCase{"InOnParameter", "void f(in in float a) { }\n",
                        "main.fx(1,11): error: 'in' is given twice\n"},
        DeclarationCase{"InoutOnParameter", "void f(inout inout float a) { }\n",
                        "main.fx(1,14): error: 'inout' is given twice\n"},
        DeclarationCase{"BothMajorities", "row_major column_major float4x4 m;\n",
                        "main.fx(1,1): error: 'row_major' and 'column_major' cannot both "
                        "apply\n"},
        DeclarationCase{"AgainstATypedefsMajority",
                        "typedef row_major float2x2 m_t;\ncolumn_major m_t m;\n",
                        "main.fx(2,1): error: 'column_major' on 'm_t', which is row_major\n"},
        DeclarationCase{"AgainstThePragmaAtATypedef",
                        "#pragma pack_matrix(row_major)\ntypedef float2x2 m_t;\n"
                        "#pragma pack_matrix(column_major)\nuniform column_major m_t m;\n",
                        "main.fx(4,1): error: 'column_major' on 'm_t', which is row_major\n"},
        DeclarationCase{"TypedefBeforeAnyPragmaTakesEither",
                        "typedef float2x2 m_t;\n#pragma pack_matrix(row_major)\n"
                        "uniform row_major m_t r;\nuniform column_major m_t c;\n",
                        ""},
        DeclarationCase{"ThroughTypedef",
                        "typedef const float c_t;\nvoid f() { const c_t a = 1; }\n", ""}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    ArraySizes, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"One", "void f() { float a[1]; }\n", ""},
        DeclarationCase{"Largest", "void f() { float a[65536]; }\n", ""},
        DeclarationCase{"FromConstants", "static const int n = 4;\nfloat a[n * 2 - 1];\n", ""},
        DeclarationCase{"Zero", "void f() { float a[0]; }\n",
                        "main.fx(1,20): error: an array size must be from 1 to 65536, not 0\n"},
        DeclarationCase{"Negative", "static float a[-2];\n",
                        "main.fx(1,16): error: an array size must be from 1 to 65536, not -2\n"},
        DeclarationCase{"TooLarge", "void f() { float a[65537]; }\n",
                        "main.fx(1,20): error: an array size must be from 1 to 65536, not "
                        "65537\n"},
        DeclarationCase{"NotConstant", "float n;\nvoid f() { float a[n]; }\n",
                        "main.fx(2,20): error: an array size must be a constant expression\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    DeclaringNothing, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"NamedStruct", "struct S { float a; };\n", ""},
        DeclarationCase{"AnonymousStructWithVariable", "static struct { float a; } s;\n", ""},
        DeclarationCase{"AnonymousStruct", "struct { float a; };\n",
                        "main.fx(1,1): error: a struct without a name or a variable declares "
                        "nothing\n"},
        DeclarationCase{"AnonymousLocalStruct", "void f() { struct { float a; }; }\n",
                        "main.fx(1,12): error: a struct without a name or a variable declares "
                        "nothing\n"},
        DeclarationCase{"AnonymousNestedStruct", "struct S { struct { float q; }; float a; };\n",
                        "main.fx(1,12): error: a struct without a name or a variable declares "
                        "nothing\n"},
        DeclarationCase{"TypeAlone", "float;\n",
                        "main.fx(1,6): error: syntax error: identifier expected\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    ReservedWords, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"Char", "float char;\n",
                        "main.fx(1,7): error: syntax error: 'char' is a reserved word\n"},
        DeclarationCase{"ThisAsLocal", "void f() { float this = 1; }\n",
                        "main.fx(1,18): error: syntax error: 'this' is a reserved word\n"},
        DeclarationCase{"ClassAsParameter", "void f(float class) { }\n",
                        "main.fx(1,14): error: syntax error: 'class' is a reserved word\n"},
        DeclarationCase{"NamespaceAsFunction", "void namespace() { }\n",
                        "main.fx(1,6): error: syntax error: 'namespace' is a reserved word\n"},
        DeclarationCase{"UnionAsField", "struct S { float union; };\n",
                        "main.fx(1,18): error: syntax error: 'union' is a reserved word\n"},
        DeclarationCase{"ReservedPrefixIsAName", "float chars; float newer;\n", ""},
        DeclarationCase{"SoftModifiersAreNames", "float4 precise; float linear; float sample;\n",
                        ""},
        DeclarationCase{"TypedefNamedPrecise",
                        "typedef float4 precise;\nprecise g() { return 1; }\n", ""}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Strings, DeclarationTable,
    ::testing::Values(
        DeclarationCase{"Global", "string s = \"text\";\nstring t;\n", ""},
        DeclarationCase{"AnyCase", "String s = \"a\";\nsTring t = \"b\";\n", ""},
        DeclarationCase{"Concatenated", "string s = \"one\" \"two\"\n \"three\";\n", ""},
        DeclarationCase{"Array", "string names[2] = {\"a\", \"b\"};\n", ""},
        DeclarationCase{"InAnnotations",
                        "texture t < string Name = \"a.png\"; string UI = \"x\" \"y\"; >;\n"
                        "float f < string UIName = \"F\"; > = 1;\n",
                        ""},
        DeclarationCase{"AttributeArgument", "[numthreads(\"one\")] void f() { }\n", ""},
        DeclarationCase{"Local", "void f() { string s; }\n",
                        "main.fx(1,19): error: 's' : a string can only be a global variable, not "
                        "a local variable\n"},
        DeclarationCase{"Parameter", "void f(string s) { }\n",
                        "main.fx(1,15): error: 's' : a string can only be a global variable, not "
                        "a parameter\n"},
        DeclarationCase{"Field", "struct S { string s; };\n",
                        "main.fx(1,19): error: 's' : a string can only be a global variable, not "
                        "a struct field\n"},
        DeclarationCase{"ReturnType", "string f() { return 0; }\n",
                        "main.fx(1,8): error: 'f' : a string can only be a global variable, not "
                        "a function's return type\n"},
        DeclarationCase{"VariableInCode", "string s = \"a\";\nfloat4 f() { return s == \"a\"; }\n",
                        "main.fx(2,21): error: 's' is a string: shader code cannot use strings\n"},
        DeclarationCase{"LiteralInCode", "float4 f() { return \"abc\"; }\n",
                        "main.fx(1,21): error: shader code cannot use strings\n"},
        DeclarationCase{"FromAnotherString", "string a = \"x\";\nstring b = a;\n",
                        "main.fx(2,12): error: 'a' in the initial value of a global: it must be "
                        "a literal expression\n"},
        DeclarationCase{"ShaderFromAnotherShader",
                        "float4 fun() { return 0; }\nPixelShader p = compile ps_2_0 fun();\n"
                        "PixelShader q = p;\n",
                        "main.fx(3,17): error: 'p' in the initial value of a global: it must be "
                        "a literal expression\n"},
        DeclarationCase{"StringRedefined", "float4 String;\n",
                        "main.fx(1,8): error: redefinition of 'String'\n"},
        DeclarationCase{"OtherCaseIsAName", "typedef float4 sTring;\nsTring v;\n", ""}),
    testing::CaseName());

}  // namespace
}  // namespace hlsl
