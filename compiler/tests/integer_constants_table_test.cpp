// Integer constant expressions as ps_3_0 computes them, one case a row: the
// operators on literals, macros and constants (the bitwise ones exist for
// those only), values at the ends of the int and uint ranges, and division by
// a zero the compiler can see.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ir/ir_printer.h"
#include "tests/compile_cases.h"
#include "tests/lowering_evaluator.h"

namespace hlsl {
namespace {

using testing::Float4;

using testing::Lowered;

// Folding is the passes' work, so main is lowered and optimized.
Lowered LowerAndOptimize(const std::string& source) {
    return testing::LowerSource(source, "main", testing::Passes::kOptimized);
}

struct ValueRow {
    const char* name;
    const char* declarations;  // before main
    const char* value;         // main returns float4(value)
    Float4 expected;
};

void PrintTo(const ValueRow& row, std::ostream* out) { *out << row.name; }

class IntegerConstantValue : public ::testing::TestWithParam<ValueRow> {};

TEST_P(IntegerConstantValue, FoldsAsWindows) {
    const ValueRow& row = GetParam();
    const Lowered compiled =
        LowerAndOptimize(std::string(row.declarations) +
                         "\nfloat4 main() : COLOR { return float4(" + row.value + "); }\n");
    ASSERT_TRUE(compiled.ok) << compiled.messages;
    testing::PixelRun run;
    testing::Evaluator(compiled.program).Run(&run);
    ASSERT_TRUE(run.ok) << run.problem;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(run.colors[0][i], row.expected[i]) << "component " << i << "\n"
                                                     << ir::PrintProgram(compiled.program);
}

INSTANTIATE_TEST_SUITE_P(
    Bitwise, IntegerConstantValue,
    ::testing::Values(
        ValueRow{"and_or_xor", "", "5 & 12, 5 | 12, 5 ^ 12, 0", {4, 13, 9, 0}},
        ValueRow{"not", "", "~5, ~0, ~0u, ~true", {-6, -1, 4294967295.0f, -2}},
        ValueRow{"macro_flags",
                 "#define FLAGS 5",
                 "(FLAGS & 4) ? 1 : 0, FLAGS & 2, FLAGS >> 2, 0",
                 {1, 0, 1, 0}},
        ValueRow{"static_const",
                 "static const int K = 12;",
                 "K & 4, K | 3, K ^ K, K << 1",
                 {4, 15, 0, 24}},
        ValueRow{"local_const",
                 "int F() { const int M = 2; return M << 3; }",
                 "F(), 0, 0, 0",
                 {16, 0, 0, 0}},
        // A shift takes its count modulo 32.
        ValueRow{
            "shift_counts", "", "1 << 4, 1 << 33, 1 << -1, 3 << 32", {16, 2, -2147483648.0f, 3}},
        // >> keeps an int's sign and fills a uint with zeros.
        ValueRow{"right_shifts",
                 "",
                 "-8 >> 1, -1 >> 40, 0x80000000u >> 31, 0xFFFFFFFFu >> 28",
                 {-4, -1, 1, 15}},
        ValueRow{"shift_wraps_to_32_bits",
                 "",
                 "0x40000000 << 1, 0xFFu << 28, 1u << 31, 0",
                 {-2147483648.0f, 4026531840.0f, 2147483648.0f, 0}},
        ValueRow{"vectors", "", "int2(3, 5) & 6, ~int2(0, 1)", {2, 4, -1, -2}},
        ValueRow{"nested_and_compared",
                 "",
                 "((5 & 4) | 2) ^ 1, (6 & 1) ? 10 : 20, (5 & 4) == 4, !(4 & 3)",
                 {7, 20, 1, 1}},
        ValueRow{"bool_operands", "", "true | false, true & false, true ^ true, 0", {1, 0, 0, 0}},
        // Wherever a constant is needed: initial values, case labels, array sizes.
        ValueRow{"constant_contexts",
                 "static const int M = (1 << 4) - 1;\n"
                 "static const float A[1 << 2] = {1, 2, 3, 4};\n"
                 "float F(int n) { switch (n) { case 1 << 1: return 5; case 3 | 4: return 7; } "
                 "return 0; }",
                 "M, F(2), F(7), A[3]",
                 {15, 5, 7, 4}},
        ValueRow{"mixed_kinds_are_uint", "", "-1 & 0xFFu, 7u | 8, 0, 0", {255, 15, 0, 0}}));

INSTANTIATE_TEST_SUITE_P(
    Literals, IntegerConstantValue,
    ::testing::Values(
        ValueRow{"hex_and_octal", "", "0x1F, 017, 0XfF, 0", {31, 15, 255, 0}},
        ValueRow{"suffixes", "", "7u, 7U, 7l, 7L", {7, 7, 7, 7}},
        ValueRow{"range_ends",
                 "",
                 "2147483647, 4294967295u, 0xFFFFFFFFu, 0",
                 {2147483647.0f, 4294967295.0f, 4294967295.0f, 0}},
        // As in C, a hex or octal literal past INT_MAX is a uint.
        ValueRow{"hex_past_int_max_is_uint",
                 "",
                 "0xFFFFFFFF & 0xFF, 0x80000000 >> 31, 037777777777 >> 28, 0xFFFFFFFE",
                 {255, 1, 15, 4294967294.0f}},
        // A decimal int literal past INT_MAX wraps to 32 bits.
        ValueRow{"int_literal_wraps", "", "3000000000, 0, 0, 0", {-1294967296.0f, 0, 0, 0}},
        // An int sum or product past the range stops at its end; a uint one wraps.
        ValueRow{"int_saturates_uint_wraps",
                 "",
                 "2147483647 + 1, 3000000000 + 3000000000, 4294967295u + 1u, 3000000000u * 2u",
                 {2147483647.0f, -2147483648.0f, 0, 1705032704.0f}},
        ValueRow{"division_truncates", "", "7 / 2, -7 / 2, -7 % 3, 7 % -3", {3, -3, -1, 1}}));

// Registers hold floats: a uint uniform holding -2.0 is -2 once made an int,
// and a positive one keeps its value.
TEST(IntegerRegisterTest, UintUniformReadsAsTheFloatItHoldsThroughInt) {
    const Lowered compiled = LowerAndOptimize(
        "uniform uint2 u : register(c0);\n"
        "float4 main() : COLOR { return float4((int)u.x, (float)(int)u.x + 2.5, (int)u.y, 0); }\n");
    ASSERT_TRUE(compiled.ok) << compiled.messages;
    testing::PixelRun run;
    run.registers[0] = {-2, 7, 0, 0};
    testing::Evaluator(compiled.program).Run(&run);
    ASSERT_TRUE(run.ok) << run.problem;
    EXPECT_EQ(run.colors[0], (Float4{-2, 0.5f, 7, 0})) << ir::PrintProgram(compiled.program);
}

struct ErrorRow {
    const char* name;
    const char* body;  // of main
    const char* messages;
};

void PrintTo(const ErrorRow& row, std::ostream* out) { *out << row.name; }

class IntegerConstantError : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(IntegerConstantError, ReportsAsWindows) {
    const ErrorRow& row = GetParam();
    const Lowered compiled =
        LowerAndOptimize(std::string("int u;\nfloat4 main() : COLOR {\n") + row.body + "\n}\n");
    EXPECT_EQ(compiled.messages, row.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, IntegerConstantError,
    ::testing::Values(
        // A variable is no constant, even one that propagation would settle.
        ErrorRow{"bitwise_on_a_local", "int z = 4; return z & 1;",
                 "main.fx(3,21): error: bitwise operations are not supported in ps_3_0\n"},
        ErrorRow{"bitwise_on_a_uniform", "return ~u;",
                 "main.fx(3,8): error: bitwise operations are not supported in ps_3_0\n"},
        ErrorRow{"compound_assignment", "int a = 4; a |= 1; return a;",
                 "main.fx(3,14): error: bitwise operations are not supported in ps_3_0\n"},
        ErrorRow{"float_operand", "return 1.5 & 1;",
                 "main.fx(3,12): error: '&' needs int or uint operands, not 'float'\n"},
        ErrorRow{"float_not", "return ~1.0;",
                 "main.fx(3,8): error: '~' needs int or uint operands, not 'float'\n"},
        // Division by a zero seen once constants are propagated; floats give
        // an infinity instead.
        ErrorRow{"int_division", "int z = 0; return 5 / z;",
                 "main.fx(3,19): error: integer division by zero\n"},
        ErrorRow{"int_remainder", "int z = 0; return 5 % z;",
                 "main.fx(3,19): error: integer division by zero\n"},
        ErrorRow{"literal_division", "return 5 / 0;",
                 "main.fx(3,8): error: integer division by zero\n"},
        ErrorRow{"uint_vector", "uint2 z = uint2(1, 0); return float4(7u / z, 0, 0);",
                 "main.fx(3,38): error: unsigned integer division by zero\n"},
        ErrorRow{"float_division", "float z = 0; return 5 / z;", ""},
        ErrorRow{"dead_division", "int z = 0; if (z) return 5 / z; return 1;", ""}));

}  // namespace
}  // namespace hlsl
