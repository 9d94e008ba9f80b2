// The forms a ps_3_0 entry point takes, through the whole compile: which
// registers each parameter and return value names, where its uniform
// parameters and samplers land, and what is refused with which message.
#include "semantic/entry_signature_table.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"
#include "tests/compile_cases.h"

namespace hlsl {
namespace {

using testing::CompileMain;

// "location:components" per fed input, in location order (TEXCOORDn at n, COLORn at 8 + n).
std::string Inputs(const EmittedShader& shader) {
    // A space goes before an item unless the text is still empty, so neither end carries one and
    // the whole string can be compared. A float2 on TEXCOORD0 and a float3 on TEXCOORD3 give "0:2
    // 3:3", a float4 on COLOR0 gives "8:4", and a shader with no fed input gives an empty string.
    // Nothing is sorted here, so the expected texts also pin the order of shader.inputs.
    std::string text;
    for (const EmittedInput& input : shader.inputs)
        text += (text.empty() ? "" : " ") + std::to_string(input.location) + ":" +
                std::to_string(input.components);
    return text;
}

// "name cN" per constant, "sN" per sampler.
std::string Registers(const EmittedShader& shader) {
    // Constants and samplers share one string, constants first, so one field of a case checks
    // both. The emptiness test also puts a space between the last constant and the first sampler.
    std::string text;
    for (const EmittedConstant& constant : shader.constants)
        text += (text.empty() ? "" : " ") + constant.name + " c" +
                std::to_string(constant.first_register);
    // The std::string around "s" is needed: the conditional yields a character pointer, and two
    // character pointers cannot be added.
    for (const EmittedSampler& sampler : shader.samplers)
        text += (text.empty() ? "" : " ") + std::string("s") + std::to_string(sampler.first);
    return text;
}

// The rows below fill these fields by position, so a field added in the middle or moved means
// changing every row. Neighbours of one type, such as inputs and registers or depth and position,
// can be swapped in a row without a compile error.
struct AcceptedCase {
    const char* name;
    const char* hlsl;
    const char* inputs;     // Inputs()
    const char* registers;  // Registers()
    // The whole mask is compared, so a colour written beyond the expected ones fails the case too.
    // COLOR0, COLOR1 and SV_Target3 give 1 + 2 + 8 = 0xb, and an array of three from COLOR1 gives
    // 2 + 4 + 8 = 0xe.
    uint32_t colours;       // bit n: COLORn written
    // True for DEPTH and SV_Depth alike, whether written through a returned struct or an out
    // parameter.
    bool depth;
    // VPOS and SV_Position both set it. A POSITION field that is carried but not read leaves it
    // false, and so does a face input on its own.
    bool position;  // reads vPos
};

// gtest finds this through argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of AcceptedCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }

class AcceptedForms : public ::testing::TestWithParam<AcceptedCase> {};

// Compiles the text of one row and holds the emitted shader against all the expected fields.
// Messages are only printed, not compared, so a row that compiles with a warning still passes.
TEST_P(AcceptedForms, NameTheirRegisters) {
    const AcceptedCase& c = GetParam();
    const CompileResult result = CompileMain(c.hlsl);
    // A failed compile ends the case here, so the report shows the compiler's messages and not a
    // string of mismatches that follow from them.
    ASSERT_TRUE(result.ok) << result.messages;
    EXPECT_EQ(Inputs(result.shader), c.inputs);
    EXPECT_EQ(Registers(result.shader), c.registers);
    EXPECT_EQ(result.shader.color_outputs, c.colours);
    EXPECT_EQ(result.shader.writes_depth, c.depth);
    EXPECT_EQ(result.shader.reads_position, c.position);
}

// Fed inputs appear only where the body uses them. In ArrayInNestedStruct t starts at TEXCOORD2,
// so t[2] is location 2 + 2 = 4, while t[0] and t[1] are absent. m[1] is a row of the matrix:
// stored by columns it touches locations 1 to 3 with two components each, stored by rows only
// location 1 + 1 = 2 with three. In InputReadTwice three parameters name TEXCOORD0, yet it is
// listed once, with the four components of the widest.
INSTANTIATE_TEST_SUITE_P(
    EntrySignature, AcceptedForms,
    ::testing::Values(
        AcceptedCase{"CaseAndIndexAreOptional",
                     "float4 main(float2 a : texcoord, float3 b : TexCoord3) : color"
                     " { return float4(a, b.xy); }",
                     "0:2 3:3", "", 0x1, false, false},
        AcceptedCase{"CentroidSuffixAndModifiers",
                     "float4 main(float2 a : TEXCOORD0_centroid, centroid float4 b : TEXCOORD1,"
                     " linear float c : TEXCOORD2) : COLOR { return float4(a, b.x, c); }",
                     "0:2 1:4 2:1", "", 0x1, false, false},
        AcceptedCase{"ArrayTakesConsecutiveTexcoords",
                     "float4 main(float4 o[2] : TEXCOORD1) : COLOR { return o[0] + o[1]; }",
                     "1:4 2:4", "", 0x1, false, false},
        AcceptedCase{"ArrayInNestedStruct",
                     "struct Inner { float2 t[3] : TEXCOORD2; };\n"
                     "struct In { float4 c : COLOR0; Inner inner; float2 uv : TEXCOORD0; };\n"
                     "float4 main(In i) : COLOR { return i.c + i.inner.t[2].xyxy + i.uv.x; }",
                     "0:2 4:2 8:4", "", 0x1, false, false},
        AcceptedCase{"ColumnMajorMatrixTakesARegisterPerColumn",
                     "float4 main(float2x3 m : TEXCOORD1) : COLOR { return m[1].xyzz; }",
                     "1:2 2:2 3:2", "", 0x1, false, false},
        AcceptedCase{"RowMajorMatrixTakesARegisterPerRow",
                     "float4 main(row_major float2x3 m : TEXCOORD1) : COLOR { return m[1].xyzz; }",
                     "2:3", "", 0x1, false, false},
        // Two inputs may read one register, each into a copy of its own.
        AcceptedCase{
            "InputReadTwice",
            "float4 main(float4 a : TEXCOORD0, float2 b : texcoord, float2x1 c : TEXCOORD0)"
            " : COLOR { a = 99; return float4(a.x, b, c[1].x); }",
            "0:4", "", 0x1, false, false},
        AcceptedCase{
            "VposAndSvPositionReadOneRegister",
            "float4 main(float2 a : VPOS, float4 b : SV_Position) : COLOR { return b + a.x; }", "",
            "", 0x1, false, true},
        AcceptedCase{"ArrayOfStructsReadsTheSameRegisters",
                     "struct In { float4 a : TEXCOORD0; float2 b : TEXCOORD1; };\n"
                     "float4 main(In i[2][2]) : COLOR { return i[1][1].a + i[0][1].b.xyxy; }",
                     "0:4 1:2", "", 0x1, false, false},
        AcceptedCase{"StructReturnWithDepth",
                     "struct Out { float4 c : COLOR0; float d : DEPTH; };\n"
                     "Out main() { Out o; o.c = 1; o.d = 0.5; return o; }",
                     "", "", 0x1, true, false},
        AcceptedCase{"NestedStructReturn",
                     "struct Pair { float4 a : COLOR1; float4 b : SV_Target3; };\n"
                     "struct Out { float4 c : COLOR0; Pair p; };\n"
                     "Out main() { Out o = (Out)0; return o; }",
                     "", "", 0xb, false, false},
        AcceptedCase{"OutputArrayTakesConsecutiveColours",
                     "void main(out float4 c[3] : COLOR1) { c[0] = 1; c[1] = 2; c[2] = 3; }", "",
                     "", 0xe, false, false},
        AcceptedCase{
            "InoutReadsAndWritesItsSemantic",
            "void main(inout float4 c : COLOR0, out float d : SV_Depth) { c *= 2; d = 0; }", "8:4",
            "", 0x1, true, false},
        AcceptedCase{"VposOfFourComponents", "float4 main(float4 p : VPOS) : COLOR { return p; }",
                     "", "", 0x1, false, true},
        AcceptedCase{"SvPositionIsVpos",
                     "float4 main(float4 p : SV_Position, float f : VFACE) : COLOR"
                     " { return p * f; }",
                     "", "", 0x1, false, true},
        AcceptedCase{"SvIsFrontFaceIsVface",
                     "float4 main(bool front : SV_IsFrontFace) : COLOR { return front; }", "", "",
                     0x1, false, false},
        AcceptedCase{"UnfedVaryingsTakeRegistersAndReadZero",
                     "float4 main(float3 n : NORMAL, float4 p : POSITION1, float f : FOG) : COLOR"
                     " { return float4(n, f) + p; }",
                     "", "", 0x1, false, false},
        // A struct shared with the vertex shader carries its position unread.
        AcceptedCase{"PositionZeroUnread",
                     "struct VsOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
                     "float4 main(VsOut i) : COLOR { return i.uv.xyxy; }",
                     "0:2", "", 0x1, false, false},
        AcceptedCase{"TexcoordBeyondTheFedOnesReadsZero",
                     "float4 main(float4 t : TEXCOORD15) : COLOR { return t; }", "", "", 0x1, false,
                     false},
        // Uniform parameters and samplers of the entry come after the globals.
        AcceptedCase{"UniformParametersAfterGlobals",
                     "float4 g; float4 h;\n"
                     "float4 main(uniform float4 u, uniform float v) : COLOR"
                     " { return g + h + u + v; }",
                     "", "g c0 h c1 u c2 v c3", 0x1, false, false},
        AcceptedCase{"AssignedUniformParameterIsACopy",
                     "float4 main(uniform float u) : COLOR { --u; u *= 2; return u; }", "", "u c0",
                     0x1, false, false},
        AcceptedCase{"SamplerParametersAfterSamplerGlobals",
                     "sampler2D g;\n"
                     "float4 main(sampler2D s, uniform samplerCUBE c, float2 uv : TEXCOORD0)"
                     " : COLOR { return tex2D(s, uv) + tex2D(g, uv) + texCUBE(c, uv.xyx); }",
                     "0:2", "s0 s1 s2", 0x1, false, false},
        AcceptedCase{"SamplerParameterOnARegister",
                     "float4 main(sampler2D s : register(s3), float2 uv : TEXCOORD0) : COLOR"
                     " { return tex2D(s, uv); }",
                     "0:2", "s3", 0x1, false, false}),
    testing::CaseName());

// A row holds a program that must fail and the complete text the compiler must give for it. There
// are no shader fields, since nothing emitted is looked at after a refusal.
struct RefusedCase {
    const char* name;
    const char* hlsl;
    // Includes the file, the line and column counted from 1, and the closing newline. In "float4
    // main(float2 uv" the name uv starts at column 20, hence main.fx(1,20). A fault in a struct
    // field is placed at the parameter that has the struct type, not at the field.
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// A fixture of its own is needed because a parameterized suite has exactly one parameter type.
class RefusedForms : public ::testing::TestWithParam<RefusedCase> {};

// Both checks run even when the first fails, so a program that is wrongly accepted also shows
// which messages it gave.
TEST_P(RefusedForms, NameTheParameter) {
    const RefusedCase& c = GetParam();
    const CompileResult result = CompileMain(c.hlsl);
    EXPECT_FALSE(result.ok);
    // Equality, not a search: a second error or an extra warning fails the case as much as a
    // changed wording does.
    EXPECT_EQ(result.messages, c.message);
}

// In ElevenInputRegisters t takes 8 registers, c takes 2 and n takes 1, which makes 11; again
// names TEXCOORD7, which t[7] already holds, and adds none. Elements that the body never reads
// count here, unlike in the fed inputs of the accepted cases. OutputArrayPastTheLastColour needs
// COLOR3 and the one after it, so its second element falls outside the range.
INSTANTIATE_TEST_SUITE_P(
    EntrySignature, RefusedForms,
    ::testing::Values(
        RefusedCase{"InputWithoutSemantic",
                    "float4 main(float2 uv, float4 c : COLOR0) : COLOR { return c; }",
                    "main.fx(1,20): error: parameter 'uv' of 'main' is an input without a "
                    "semantic\n"},
        RefusedCase{"StructFieldWithoutSemantic",
                    "struct In { float2 uv : TEXCOORD0; float w; };\n"
                    "float4 main(In i) : COLOR { return i.w; }",
                    "main.fx(2,16): error: field 'w' of parameter 'i' of 'main' is an input "
                    "without a semantic\n"},
        RefusedCase{"OutputWithoutSemantic", "void main(out float4 c) { c = 0; }",
                    "main.fx(1,22): error: parameter 'c' of 'main' is an output without a "
                    "semantic\n"},
        RefusedCase{"ColourWrittenTwice",
                    "struct Out { float4 a : COLOR0; float4 b : SV_Target0; };\n"
                    "Out main() { return (Out)0; }",
                    "main.fx(2,5): error: field 'b' of the return value of 'main': SV_TARGET0 is "
                    "already written by field 'a' of the return value of 'main'\n"},
        RefusedCase{"OutputArrayPastTheLastColour",
                    "void main(out float4 c[2] : COLOR3) { c[0] = 0; c[1] = 0; }",
                    "main.fx(1,29): error: parameter 'c' of 'main': 'COLOR3' with 2 registers is "
                    "beyond COLOR0..COLOR3\n"},
        RefusedCase{"DepthArray", "void main(out float d[2] : DEPTH) { d[0] = 0; d[1] = 0; }",
                    "main.fx(1,28): error: parameter 'd' of 'main': 'DEPTH' cannot be an "
                    "array\n"},
        RefusedCase{"PositionZeroRead",
                    "struct In { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
                    "float4 main(In i) : COLOR { return i.pos + i.uv.x; }",
                    "main.fx(2,16): error: POSITION0 is the vertex position, which a ps_3_0 pixel "
                    "shader cannot read: the pixel's position is VPOS\n"},
        RefusedCase{"UnknownInputSemantic", "float4 main(float4 p : ARRAY1) : COLOR { return p; }",
                    "main.fx(1,24): error: parameter 'p' of 'main': 'ARRAY1' is not a pixel "
                    "shader input semantic in ps_3_0\n"},
        RefusedCase{"TexcoordIsNotAnOutput", "float4 main() : TEXCOORD0 { return 0; }",
                    "main.fx(1,17): error: the return value of 'main': 'TEXCOORD0' is not a pixel "
                    "shader output semantic in ps_3_0\n"},
        RefusedCase{"VposOfOneComponent", "float4 main(float p : VPOS) : COLOR { return p; }",
                    "main.fx(1,23): error: parameter 'p' of 'main': 'VPOS' takes 2 to 4 "
                    "components, not a 'float'\n"},
        RefusedCase{"DepthOfTwoComponents", "float2 main() : DEPTH { return 0; }",
                    "main.fx(1,17): error: the return value of 'main': 'DEPTH' takes one "
                    "component, not a 'float2'\n"},
        RefusedCase{"SamplerOut", "void main(out sampler2D s : COLOR0) { }",
                    "main.fx(1,29): error: parameter 's' of 'main': a 'sampler2D' cannot be an "
                    "output\n"},
        RefusedCase{"UniformOut",
                    "void main(uniform out float4 u, out float4 c : COLOR) { u = 0; c = 0; }",
                    "main.fx(1,30): error: 'u': a uniform parameter cannot be out\n"},
        RefusedCase{"ArrayWithoutSemantic",
                    "float4 main(float2 a[2]) : COLOR { return a[0].xyxy; }",
                    "main.fx(1,20): error: parameter 'a' of 'main' is an input without a "
                    "semantic\n"},
        RefusedCase{"OutputArrayOfStructs",
                    "struct O { float4 c : COLOR0; };\n"
                    "void main(out O o[2]) { o[0].c = 1; o[1].c = 2; }",
                    "main.fx(2,17): error: parameter 'o' of 'main' is an output without a "
                    "semantic\n"},
        RefusedCase{"ElevenInputRegisters",
                    "float4 main(float4 t[8] : TEXCOORD0, float4 c[2] : COLOR0, float n : NORMAL,"
                    " float4 again : TEXCOORD7)"
                    " : COLOR { return t[7] + c[1] + n; }",
                    "main.fx(1,8): error: 'main' needs 11 input registers, but ps_3_0 has 10\n"}),
    testing::CaseName());

// Calls the parser directly, without a compile, and so pins the normal form of a semantic: the
// base in upper case and the index as a number, 0 where none is written.
TEST(EntrySignatureTable, ParsesSemanticsWithoutCaseOrIndex) {
    struct Case {
        const char* written;
        const char* base;
        uint32_t index;
    };
    // In "TEXCOORD3_centroid" the digit does not end the text, so the index 3 comes out only if
    // the suffix is taken off first. "TEXCOORD12" shows that all the trailing digits count, and
    // "COLOR00" that leading zeros do not matter. "_centroid" alone is kept as a base, since
    // removing it would leave no name.
    const Case cases[] = {{"TEXCOORD", "TEXCOORD", 0},           {"texcoord3", "TEXCOORD", 3},
                          {"Sv_Target1", "SV_TARGET", 1},        {"COLOR00", "COLOR", 0},
                          {"TEXCOORD12", "TEXCOORD", 12},        {"VPOS", "VPOS", 0},
                          {"TEXCOORD3_centroid", "TEXCOORD", 3}, {"color_CENTROID", "COLOR", 0},
                          {"_centroid", "_CENTROID", 0}};
    for (const Case& c : cases) {
        const semantic::entry::SemanticName name = semantic::entry::ParseSemantic(c.written);
        // The rows share one test, so the written form is added to the failure text to tell which
        // of them failed.
        EXPECT_EQ(name.base, c.base) << c.written;
        EXPECT_EQ(name.index, c.index) << c.written;
    }
}

}  // namespace
}  // namespace hlsl
