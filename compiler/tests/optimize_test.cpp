// The passes on hand-built programs: what folds (with float32 arithmetic as
// the GPU computes it), what forwarding and dead-code removal leave, and so
// which uniforms count as used, as Windows counts them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "ir_builder.h"
#include "optimize/passes.h"

namespace hlsl {
namespace {

using testing::Bits;
using testing::Bool;
using testing::Float;
using testing::Int;
using testing::ProgramBuilder;
using testing::Uint;
using Kind = ir::Node::Kind;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The instruction that defines `value`, anywhere in `block`.
const ir::Instruction* Definition(const ir::Block& block, ir::ValueId value) {
    // Searches depth first and returns the first match. For an if the then block is searched
    // before the else block, for a loop the body before the continuing block. The result points
    // into the block itself, so it is good only while the program is left unchanged; null means
    // that no instruction defines the value.
    for (const ir::Node& node : block) {
        if (node.kind == Kind::kInstruction && node.instruction.result == value)
            return &node.instruction;
        const ir::Instruction* found = nullptr;
        if (node.kind == Kind::kIf) {
            found = Definition(node.if_node->then_block, value);
            if (!found) found = Definition(node.if_node->else_block, value);
        } else if (node.kind == Kind::kLoop) {
            found = Definition(node.loop->body, value);
            if (!found) found = Definition(node.loop->continuing, value);
        }
        if (found) return found;
    }
    return nullptr;
}

// The value the last top-level store to `variable` writes.
ir::ValueId StoredValue(const ir::Program& program, uint32_t variable) {
    // Stores nested in an if or a loop are not seen, so a case using this has to store its result
    // at the top level. The components and the element index of the store are ignored: with
    // several stores the last one wins, whatever part it writes.
    ir::ValueId value = ir::kNoValue;
    for (const ir::Node& node : program.body)
        if (node.kind == Kind::kStore && node.store.variable == variable) value = node.store.value;
    return value;
}

// For programs that must pass without a message: the formatted diagnostics have to be empty. The
// division test expects errors and therefore calls optimize::RunPasses itself.
void RunPasses(ir::Program* program) {
    Diagnostics diagnostics;
    optimize::RunPasses(program, &diagnostics);
    EXPECT_EQ(diagnostics.Format({"main.fx"}), "");
}

// Counts through every nesting level, so a break inside an if inside a loop is found as well. An
// if or a loop counts itself and then adds what its blocks hold.
size_t CountNodes(const ir::Block& block, Kind kind) {
    size_t count = 0;
    for (const ir::Node& node : block) {
        count += node.kind == kind;
        if (node.kind == Kind::kIf)
            count += CountNodes(node.if_node->then_block, kind) +
                     CountNodes(node.if_node->else_block, kind);
        if (node.kind == Kind::kLoop)
            count += CountNodes(node.loop->body, kind) + CountNodes(node.loop->continuing, kind);
    }
    return count;
}

// ---------------------------------------------------------------------------
// Folding: the value stored to the colour output, after Optimize.

struct FoldCase {
    // Also becomes the name of the generated test, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // Gets a builder that already has the colour output, and returns the value without storing it;
    // the test body does the store.
    std::function<ir::ValueId(ProgramBuilder&)> build;  // the value to fold
    // One entry per component of the value. Bits are compared, not numbers, so NaN can be handled
    // and 0.0 is told apart from -0.0. A bool is 0 or 1.
    std::optional<std::vector<uint32_t>> expected;      // its bits; nullopt: must stay unfolded
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

class FoldTest : public ::testing::TestWithParam<FoldCase> {};

// Wraps the value of each case in the smallest program that keeps it alive: one store to a colour
// output. After the passes it follows that store back to the instruction that now defines the
// value and looks at its op.
TEST_P(FoldTest, FoldsExactlyWhatTheGpuWouldCompute) {
    const FoldCase& c = GetParam();
    ProgramBuilder b;
    const uint32_t out = b.ColorOutput(0);
    const ir::ValueId value = c.build(b);
    // The width comes from the value the case built, so scalars and vectors share this body. It is
    // read before Take() hands the program over.
    const int width = b.program().values[value].type.width;
    std::vector<uint8_t> components;
    // Writes component i of the value to component i of the output: a three-wide value gives {0,
    // 1, 2}.
    for (int i = 0; i < width; ++i) components.push_back(static_cast<uint8_t>(i));
    b.Store(out, value, components);
    ir::Program program = b.Take();
    RunPasses(&program);

    // Looked up again after the passes, since folding may have given the store another value than
    // the one the case returned.
    const ir::Instruction* definition = Definition(program.body, StoredValue(program, out));
    ASSERT_NE(definition, nullptr);
    // A case that must stay unfolded may end as any op except a constant; which one it is does not
    // matter here.
    if (!c.expected) {
        EXPECT_NE(definition->op, ir::Op::kConstant);
        return;
    }
    // A fatal check, because the loop below reads `constant.bits`, which has meaning for a
    // constant only.
    ASSERT_EQ(definition->op, ir::Op::kConstant);
    // Guards the indexing of `expected` below against a table row with too few or too many
    // entries.
    ASSERT_EQ(c.expected->size(), static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        EXPECT_EQ(definition->constant.bits[i], (*c.expected)[i]) << "component " << i;
}

using IR = ir::Intrinsic;
using ir::Op;

INSTANTIATE_TEST_SUITE_P(
    Constants, FoldTest,
    ::testing::Values(
        // 2^24 + 1 is not a float: float32 arithmetic gives 2^24 back.
        FoldCase{"float_addition_rounds_to_float32",
                 [](ProgramBuilder& b) {
                     // Floats above 2^24 are 2 apart, so the exact sum lies halfway between two of
                     // them and the tie goes to the even one, 2^24. Folding in double and storing
                     // without rounding would give another answer.
                     return b.Op(Op::kAdd, Float(), {b.F(16777216.0f), b.F(1.0f)});
                 },
                 std::vector<uint32_t>{0x4B800000u}},
        FoldCase{"one_third",
                 [](ProgramBuilder& b) {
                     // A third has no exact binary form; the nearest float32 lies slightly above
                     // it, hence the last hex digit B rather than A.
                     return b.Op(Op::kDiv, Float(), {b.F(1), b.F(3)});
                 },
                 std::vector<uint32_t>{0x3EAAAAABu}},
        // (1 + 2^-12)^2 rounds to 1 + 2^-11 before the add: no fused multiply-add.
        FoldCase{"mad_rounds_the_product",
                 [](ProgramBuilder& b) {
                     // The exact square is 1 + 2^-11 + 2^-24. The last term is half a step at 1.0,
                     // and the tie rounds it away. Adding -(1 + 2^-11) then leaves exactly 0,
                     // where a fused operation would leave 2^-24.
                     const ir::ValueId x = b.F(1.0f + 1.0f / 4096.0f);
                     return b.Intrinsic(IR::kMad, Float(), {x, x, b.F(-(1.0f + 1.0f / 2048.0f))});
                 },
                 std::vector<uint32_t>{0u}},
        FoldCase{"int_division_truncates",
                 [](ProgramBuilder& b) {
                     // The quotient -3.5 goes toward zero to -3; rounding down would give -4.
                     return b.Op(Op::kDiv, Int(), {b.I(7), b.I(-2)});
                 },
                 std::vector<uint32_t>{static_cast<uint32_t>(-3)}},
        FoldCase{"int_remainder_has_the_dividend_sign",
                 [](ProgramBuilder& b) {
                     // The quotient truncates to -2, and -7 - (-2 * 3) = -1. A remainder that
                     // follows the divisor's sign would be 2.
                     return b.Op(Op::kMod, Int(), {b.I(-7), b.I(3)});
                 },
                 std::vector<uint32_t>{static_cast<uint32_t>(-1)}},
        FoldCase{
            "int_min_by_minus_one_is_left_to_the_gpu",
            [](ProgramBuilder& b) {
                // The true quotient, 2^31, is one past the largest int, and the same division in
                // C++ is undefined behaviour. The folder must therefore recognise this pair and
                // keep the instruction.
                return b.Op(Op::kDiv, Int(), {b.I(std::numeric_limits<int32_t>::min()), b.I(-1)});
            },
            std::nullopt},
        // Ints live in float registers: past the int range a sum stays at its end.
        FoldCase{"int_addition_saturates",
                 [](ProgramBuilder& b) {
                     // The exact sum is -2589934592, below the int minimum of -2147483648, which
                     // is the expected result. Wrapping at 32 bits would give 1705032704 instead.
                     return b.Op(Op::kAdd, Int(), {b.I(-1294967296), b.I(-1294967296)});
                 },
                 std::vector<uint32_t>{0x80000000u}},
        FoldCase{"int_product_saturates",
                 [](ProgramBuilder& b) {
                     // The product is 2^32. Wrapped to 32 bits it would be 0; held at the upper
                     // end it is 2147483647.
                     return b.Op(Op::kMul, Int(), {b.I(65536), b.I(65536)});
                 },
                 std::vector<uint32_t>{0x7FFFFFFFu}},
        FoldCase{"uint_addition_wraps",
                 [](ProgramBuilder& b) {
                     // Unlike int, uint does wrap: 6000000000 - 4294967296 = 1705032704.
                     return b.Op(Op::kAdd, Uint(), {b.U(3000000000u), b.U(3000000000u)});
                 },
                 std::vector<uint32_t>{1705032704u}},
        // Ints and uints are the floats they hold: converting between them keeps the number.
        FoldCase{"uint_through_int_to_float_keeps_the_number",
                 [](ProgramBuilder& b) {
                     // 3000000000 does not fit in an int, and reading its bits as one would give
                     // -1294967296. The two conversions have to be folded together or left to
                     // carry the number itself; 3e9 is exact in float32, so the expected bits are
                     // precise.
                     const ir::ValueId as_int = b.Op(Op::kConvert, Int(), {b.U(3000000000u)});
                     return b.Op(Op::kConvert, Float(), {as_int});
                 },
                 std::vector<uint32_t>{Bits(3e9f)}},
        FoldCase{"negative_int_through_uint_to_float_stays_negative",
                 [](ProgramBuilder& b) {
                     // The mirror case: -5 read as unsigned bits would be 4294967291, and the
                     // final float would be large and positive.
                     const ir::ValueId as_uint = b.Op(Op::kConvert, Uint(), {b.I(-5)});
                     return b.Op(Op::kConvert, Float(), {as_uint});
                 },
                 std::vector<uint32_t>{Bits(-5.0f)}},
        FoldCase{"small_uint_to_int_folds",
                 [](ProgramBuilder& b) { return b.Op(Op::kConvert, Int(), {b.U(7)}); },
                 std::vector<uint32_t>{7u}},
        FoldCase{"float_to_int_truncates",
                 [](ProgramBuilder& b) { return b.Op(Op::kConvert, Int(), {b.F(-2.75f)}); },
                 std::vector<uint32_t>{static_cast<uint32_t>(-2)}},
        FoldCase{"nan_to_int_reads_zero",
                 [](ProgramBuilder& b) { return b.Op(Op::kConvert, Int(), {b.F(kNaN)}); },
                 std::vector<uint32_t>{0u}},
        // The largest float below 2^31.
        FoldCase{"large_float_to_int_saturates",
                 [](ProgramBuilder& b) { return b.Op(Op::kConvert, Int(), {b.F(3e9f)}); },
                 std::vector<uint32_t>{2147483520u}},
        FoldCase{"int_to_float",
                 [](ProgramBuilder& b) { return b.Op(Op::kConvert, Float(), {b.I(-3)}); },
                 std::vector<uint32_t>{Bits(-3.0f)}},
        FoldCase{"nan_is_unordered",
                 [](ProgramBuilder& b) {
                     // A comparison of order with NaN on either side is false, so this must not be
                     // folded as the negation of a greater-or-equal test, which would give true.
                     return b.Op(Op::kLess, Bool(), {b.F(kNaN), b.F(1)});
                 },
                 std::vector<uint32_t>{0u}},
        FoldCase{"nan_differs_from_itself",
                 [](ProgramBuilder& b) {
                     // Both operands are the same value id. A shortcut that takes `x != x` as
                     // false without looking at the value would fail here.
                     const ir::ValueId nan = b.F(kNaN);
                     return b.Op(Op::kNotEqual, Bool(), {nan, nan});
                 },
                 std::vector<uint32_t>{1u}},
        FoldCase{"fmod_has_the_dividend_sign",
                 [](ProgramBuilder& b) {
                     // The quotient -1.25 truncates to -1, which leaves -0.25. Taking the floor of
                     // the quotient would give 0.75.
                     return b.Intrinsic(IR::kFmod, Float(), {b.F(-1.25f), b.F(1)});
                 },
                 std::vector<uint32_t>{Bits(-0.25f)}},
        FoldCase{"float_remainder_is_fmod",
                 [](ProgramBuilder& b) {
                     // The quotient -3.75 truncates to -3, and 7.5 - (-3 * -2) = 1.5: the sign is
                     // again the dividend's, though the divisor is negative.
                     return b.Op(Op::kMod, Float(), {b.F(7.5f), b.F(-2)});
                 },
                 std::vector<uint32_t>{Bits(1.5f)}},
        FoldCase{"round_half_goes_up",
                 [](ProgramBuilder& b) {
                     // Each result equals floor(x + 0.5). The two halves tell this from other
                     // rules: away from zero would give -3 for -2.5, and to even would give 2 for
                     // 2.5. For -0.4 the expected bits are those of +0, not -0.
                     return b.Intrinsic(IR::kRound, Float(4), {b.F4(-2.5f, 2.5f, -0.4f, 7.6f)});
                 },
                 std::vector<uint32_t>{Bits(-2.0f), Bits(3.0f), Bits(0.0f), Bits(8.0f)}},
        FoldCase{"frac_of_a_negative",
                 [](ProgramBuilder& b) { return b.Intrinsic(IR::kFrac, Float(), {b.F(-0.25f)}); },
                 std::vector<uint32_t>{Bits(0.75f)}},
        FoldCase{"atan2_of_negative_zero_is_pi",
                 [](ProgramBuilder& b) {
                     // The C library's atan2 gives -pi for a negative zero over a negative x. The
                     // bits expected here are those of +pi, so the sign of the zero has to be
                     // ignored.
                     return b.Intrinsic(IR::kAtan2, Float(), {b.F(-0.0f), b.F(-1)});
                 },
                 std::vector<uint32_t>{0x40490FDBu}},
        FoldCase{"atan2_of_the_origin_is_zero",
                 [](ProgramBuilder& b) {
                     // With both arguments zero the quotient y / x would be NaN, so the origin has
                     // to be handled on its own for the result to be 0.
                     return b.Intrinsic(IR::kAtan2, Float(), {b.F(0), b.F(0)});
                 },
                 std::vector<uint32_t>{0u}},
        FoldCase{"pow_with_a_small_whole_exponent_keeps_the_sign",
                 [](ProgramBuilder& b) {
                     // A whole exponent of 3 behaves as repeated multiplication: -2 * -2 * -2 =
                     // -8. The next case shows what happens to a negative base otherwise.
                     return b.Intrinsic(IR::kPow, Float(), {b.F(-2), b.F(3)});
                 },
                 std::vector<uint32_t>{Bits(-8.0f)}},
        FoldCase{"pow_raises_the_magnitude",
                 [](ProgramBuilder& b) {
                     // The base is taken as 4, and its square root is 2. The C library's pow
                     // returns NaN for a negative base with a fractional exponent, so its result
                     // cannot be used as it is.
                     return b.Intrinsic(IR::kPow, Float(), {b.F(-4), b.F(0.5f)});
                 },
                 std::vector<uint32_t>{Bits(2.0f)}},
        FoldCase{"min_of_nan_is_left_to_the_gpu",
                 [](ProgramBuilder& b) {
                     // Neither operand is accepted as the folded result; the instruction itself
                     // has to remain.
                     return b.Intrinsic(IR::kMin, Float(), {b.F(kNaN), b.F(1)});
                 },
                 std::nullopt},
        FoldCase{"saturate_of_nan_is_zero",
                 [](ProgramBuilder& b) { return b.Intrinsic(IR::kSaturate, Float(), {b.F(kNaN)}); },
                 std::vector<uint32_t>{0u}},
        FoldCase{"step_at_the_edge_is_one",
                 [](ProgramBuilder& b) {
                     // The edge itself counts as reached: the comparison includes equality, so 0.5
                     // against 0.5 gives 1 and not 0.
                     return b.Intrinsic(IR::kStep, Float(), {b.F(0.5f), b.F(0.5f)});
                 },
                 std::vector<uint32_t>{Bits(1.0f)}},
        FoldCase{"dot",
                 [](ProgramBuilder& b) {
                     // 1 * 4 + 2 * 5 + 3 * 6 = 32, small whole numbers that float32 holds exactly,
                     // so the order of the additions cannot change the bits.
                     const ir::ValueId u = b.Constant(Float(3), {Bits(1), Bits(2), Bits(3)});
                     const ir::ValueId v = b.Constant(Float(3), {Bits(4), Bits(5), Bits(6)});
                     return b.Intrinsic(IR::kDot, Float(), {u, v});
                 },
                 std::vector<uint32_t>{Bits(32.0f)}},
        FoldCase{"isnan",
                 [](ProgramBuilder& b) { return b.Intrinsic(IR::kIsNan, Bool(), {b.F(kNaN)}); },
                 std::vector<uint32_t>{1u}},
        FoldCase{"derivative_of_a_constant_is_zero",
                 [](ProgramBuilder& b) { return b.Intrinsic(IR::kDdx, Float(), {b.F(3)}); },
                 std::vector<uint32_t>{0u}},
        FoldCase{"swizzle_of_a_constant",
                 [](ProgramBuilder& b) {
                     // Components count from 0, so {3, 2, 1} picks the fourth, third and second of
                     // (1, 2, 3, 4).
                     return b.Swizzle(b.F4(1, 2, 3, 4), Float(3), {3, 2, 1});
                 },
                 std::vector<uint32_t>{Bits(4), Bits(3), Bits(2)}},
        FoldCase{"construct_of_constants",
                 [](ProgramBuilder& b) {
                     // Operands are laid end to end whatever their widths: two components from
                     // `xy`, then the scalar as the third.
                     const ir::ValueId xy = b.Constant(Float(2), {Bits(1), Bits(2)});
                     return b.Op(Op::kConstruct, Float(3), {xy, b.F(5)});
                 },
                 std::vector<uint32_t>{Bits(1), Bits(2), Bits(5)}},
        FoldCase{"x_times_zero_stays_for_nan",
                 [](ProgramBuilder& b) {
                     // If the uniform holds NaN or an infinity, the product is NaN and not 0. Its
                     // value is unknown here, so the multiplication has to stay.
                     const uint32_t a = b.Uniform("a");
                     return b.Op(Op::kMul, Float(), {b.LoadUniform(a, Float(), 0, {0}), b.F(0)});
                 },
                 std::nullopt},
        FoldCase{"select_on_a_constant_condition",
                 [](ProgramBuilder& b) {
                     // The operands are the condition, the value for true and the value for false.
                     // Here the true side is a uniform read that can't be folded, yet the result
                     // is constant since that side is never chosen.
                     const uint32_t a = b.Uniform("a");
                     const ir::ValueId read = b.LoadUniform(a, Float(), 0, {0});
                     return b.Op(Op::kSelect, Float(), {b.B(false), read, b.F(6)});
                 },
                 std::vector<uint32_t>{Bits(6.0f)}}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Usage: which uniforms a program still reads after the passes.

struct UsageCase {
    // Names the generated test too, with the same limits as the name of a FoldCase.
    const char* name;
    // Declares uniforms a (1 register) and b (1 register) first, then builds the body.
    std::function<void(ProgramBuilder&, uint32_t out, uint32_t a, uint32_t b)> build;
    // Whether the passes must leave the uniform marked as used. For `a` the count of used
    // registers is derived from this as well: 1 or 0.
    bool a_used;
    bool b_used;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

// Declares two uniforms and an output, lets the case build the body, and checks the marks that the
// passes leave on the program. The uniforms stay in the list even when unused, so the indices from
// before the passes remain usable after them.
TEST_P(UsageTest, MatchesWindows) {
    const UsageCase& c = GetParam();
    ProgramBuilder b;
    const uint32_t a = b.Uniform("a");
    // Called `u` in the code because `b` is the builder; the cases below use the same names.
    const uint32_t u = b.Uniform("b");
    const uint32_t out = b.ColorOutput(0);
    c.build(b, out, a, u);
    ir::Program program = b.Take();
    RunPasses(&program);
    EXPECT_EQ(program.uniforms[a].used, c.a_used);
    EXPECT_EQ(program.uniforms[u].used, c.b_used);
    EXPECT_EQ(program.uniforms[a].used_registers, c.a_used ? 1u : 0u);
}

// Reads the x component of the uniform's first register, which is enough for the passes to count
// that register as used.
ir::ValueId ReadX(ProgramBuilder& b, uint32_t uniform) {
    return b.LoadUniform(uniform, Float(), 0, {0});
}

// A condition the passes cannot know: TEXCOORD0.x > 0.5.
ir::ValueId UnknownCondition(ProgramBuilder& b) {
    // Declares its own TEXCOORD0 input, so a case calls it at most once per builder and shouldn't
    // declare that input again. The value depends on an input, so no folding can settle the
    // branch.
    const uint32_t uv = b.Input(ir::Input::Semantic::kTexcoord, 0, Float(2));
    return b.Op(Op::kGreater, Bool(), {b.LoadInput(uv, Float(), {0}), b.F(0.5f)});
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UsageTest,
    ::testing::Values(
        UsageCase{"times_zero_keeps_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // The counterpart of the fold case with the same product: as the
                      // multiplication can't become 0, the read that feeds it has to survive.
                      b.Store(out, b.Op(Op::kMul, Float(), {ReadX(b, a), b.F(0)}), {0});
                  },
                  true, false},
        UsageCase{"constant_false_branch_drops_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // The store sits in a branch that never runs, so it goes together with the
                      // read that feeds it.
                      b.If(b.B(false), [&] { b.Store(out, ReadX(b, a), {0}); });
                  },
                  false, false},
        UsageCase{"overwritten_local_drops_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // The first store is overwritten before anything loads `x`, so the output
                      // gets 1 and the read of `a` has no reader left. Removing the store first is
                      // what makes the read dead.
                      const uint32_t x = b.Local("x", Float());
                      b.Store(x, ReadX(b, a), {0});
                      b.Store(x, b.F(1), {0});
                      b.Store(out, b.Load(x, Float(), ir::kNoValue, {0}), {0});
                  },
                  false, false},
        UsageCase{"unread_local_drops_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // Here nothing loads `x` at all, so the store to it is dead without a second
                      // store that covers it.
                      const uint32_t x = b.Local("x", Float());
                      b.Store(x, ReadX(b, a), {0});
                      b.Store(out, b.F(1), {0});
                  },
                  false, false},
        UsageCase{"either_branch_keeps_its_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t u) {
                      // Which branch runs is known only on the GPU, so the value loaded afterwards
                      // may come from either uniform and both reads count.
                      const uint32_t x = b.Local("x", Float());
                      b.If(
                          UnknownCondition(b), [&] { b.Store(x, ReadX(b, a), {0}); },
                          [&] { b.Store(x, ReadX(b, u), {0}); });
                      b.Store(out, b.Load(x, Float(), ir::kNoValue, {0}), {0});
                  },
                  true, true},
        UsageCase{"constant_select_keeps_one_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t u) {
                      // The constant condition picks the first value, so the read of `u` loses its
                      // only reader although both reads come before the select.
                      b.Store(out,
                              b.Op(Op::kSelect, Float(), {b.B(true), ReadX(b, a), ReadX(b, u)}),
                              {0});
                  },
                  true, false},
        // for (i = 0; i < 4; ++i) t += a; with t never read afterwards.
        UsageCase{"loop_whose_work_no_one_reads_drops_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // Neither local is set before the loop: a local that was never written reads
                      // as zero, so `i` counts from 0 and `t` sums from 0.
                      const uint32_t i = b.Local("i", Int());
                      const uint32_t t = b.Local("t", Float());
                      b.Loop(
                          [&] {
                              const ir::ValueId more = b.Op(
                                  Op::kLess, Bool(), {b.Load(i, Int(), ir::kNoValue, {0}), b.I(4)});
                              // The then branch is empty and the else branch leaves the loop, so
                              // the exit is taken as soon as `i < 4` is false, before `t` is added
                              // to.
                              b.If(more, {}, [&] { b.Jump(Kind::kBreak); });
                              // `t` feeds itself from one pass to the next, so it does have a
                              // load. To drop it, the passes have to see that this cycle never
                              // reaches an output.
                              b.Store(t,
                                      b.Op(Op::kAdd, Float(),
                                           {b.Load(t, Float(), ir::kNoValue, {0}), ReadX(b, a)}),
                                      {0});
                          },
                          [&] {
                              // The step belongs to the continuing block, which is separate from
                              // the body. `i` only controls how often the loop runs, so it keeps
                              // nothing alive once the work in the loop is dead.
                              b.Store(i,
                                      b.Op(Op::kAdd, Int(),
                                           {b.Load(i, Int(), ir::kNoValue, {0}), b.I(1)}),
                                      {0});
                          });
                      // The output doesn't depend on the loop in any way, which is the one
                      // difference from the next case.
                      b.Store(out, b.F(1), {0});
                  },
                  false, false},
        UsageCase{"loop_whose_result_is_read_keeps_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // The same loop as above, but with its sum stored to the output at the end.
                      // That makes the chain from the output through `t` to the read of `a` live.
                      const uint32_t i = b.Local("i", Int());
                      const uint32_t t = b.Local("t", Float());
                      b.Loop(
                          [&] {
                              const ir::ValueId more = b.Op(
                                  Op::kLess, Bool(), {b.Load(i, Int(), ir::kNoValue, {0}), b.I(4)});
                              b.If(more, {}, [&] { b.Jump(Kind::kBreak); });
                              b.Store(t,
                                      b.Op(Op::kAdd, Float(),
                                           {b.Load(t, Float(), ir::kNoValue, {0}), ReadX(b, a)}),
                                      {0});
                          },
                          [&] {
                              b.Store(i,
                                      b.Op(Op::kAdd, Int(),
                                           {b.Load(i, Int(), ir::kNoValue, {0}), b.I(1)}),
                                      {0});
                          });
                      // This load is what keeps the loop: it needs `t`, which needs the addition,
                      // the uniform read and, through the exit test, the counter.
                      b.Store(out, b.Load(t, Float(), ir::kNoValue, {0}), {0});
                  },
                  true, false},
        UsageCase{"loop_that_never_runs_drops_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // The exit condition is not a literal but `!false`. It has to be folded
                      // first; only then is the break known to be taken on the first pass and the
                      // store after it known to be unreachable.
                      b.Loop([&] {
                          b.If(b.Op(Op::kLogicalNot, Bool(), {b.B(false)}),
                               [&] { b.Jump(Kind::kBreak); });
                          b.Store(out, ReadX(b, a), {0});
                      });
                  },
                  false, false},
        UsageCase{"code_after_return_drops_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // This store comes before the return and stays; the one after the return
                      // can't run, so its read of `a` goes.
                      b.Store(out, b.F(1), {0});
                      b.Jump(Kind::kReturn);
                      b.Store(out, ReadX(b, a), {0});
                  },
                  false, false},
        UsageCase{"discard_keeps_its_condition_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t) {
                      // The output is a constant, but whether the pixel is discarded depends on
                      // `a`. Discard is an effect of its own, so its condition counts as read.
                      b.If(b.Op(Op::kGreater, Bool(), {ReadX(b, a), b.F(0)}), [&] { b.Discard(); });
                      b.Store(out, b.F(1), {0});
                  },
                  true, false},
        // A matrix row made of two columns' components, one of them used.
        UsageCase{
            "swizzle_of_a_construct_reads_one_part",
            [](ProgramBuilder& b, uint32_t out, uint32_t a, uint32_t u) {
                // The swizzle takes component 0, which the construct got from `a`. Looking through
                // the construct leaves the part from `u` without a reader.
                const ir::ValueId row = b.Op(Op::kConstruct, Float(2), {ReadX(b, a), ReadX(b, u)});
                b.Store(out, b.Swizzle(row, Float(), {0}), {0});
            },
            true, false},
        UsageCase{"swizzle_of_a_broadcast",
                  [](ProgramBuilder& b, uint32_t out, uint32_t, uint32_t u) {
                      // All four components of the broadcast are the same scalar, so picking 3 and
                      // 1 still comes down to one read of `u`. The uniform `a` is never touched.
                      const ir::ValueId wide = b.Op(Op::kBroadcast, Float(4), {ReadX(b, u)});
                      b.Store(out, b.Swizzle(wide, Float(2), {3, 1}), {0, 1});
                  },
                  false, true},
        UsageCase{"store_forwarded_through_a_local_keeps_the_read",
                  [](ProgramBuilder& b, uint32_t out, uint32_t, uint32_t u) {
                      // The local may disappear once its value is forwarded, but the read must
                      // move on to the output and not vanish with the store.
                      const uint32_t x = b.Local("x", Float());
                      b.Store(x, ReadX(b, u), {0});
                      b.Store(out, b.Load(x, Float(), ir::kNoValue, {0}), {0});
                  },
                  false, true}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// A read at a constant offset reaches offset + 1 registers. A dynamic read can reach offset +
// stride * (limit - 1) + 1, but never past the end of the uniform. With offset 1, stride 2 and
// limit 3 the registers are 1, 3 and 5, so 6 count as used.
TEST(UsageTest, RegistersReachedCountUpToTheLastOneRead) {
    struct Case {
        const char* name;
        uint32_t registers;  // the uniform's size
        // Offsets in registers. The first row lists 2 before 0, so that taking the last read in
        // program order instead of the highest one gives 1 and fails.
        std::vector<uint32_t> constant_offsets;
        // `limit` is the number of index values, not the highest one: from offset 0 with stride 1,
        // a limit of 5 reaches registers 0 to 4. A limit of 9 on four registers is cut to 4.
        uint32_t dynamic_offset, stride, limit;  // limit 0: no dynamic read
        uint32_t expected;
    };
    const Case cases[] = {
        {"last_constant_element", 4, {2, 0}, 0, 1, 0, 3},
        {"dynamic_index_reaches_the_limit", 6, {}, 0, 1, 5, 5},
        {"dynamic_index_with_a_stride", 8, {0}, 1, 2, 3, 6},
        {"dynamic_index_stops_at_the_end", 4, {}, 0, 1, 9, 4},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        const uint32_t a = b.Uniform("a", c.registers);
        const uint32_t out = b.ColorOutput(0);
        // Every read adds to the output, so that all of them stay.
        ir::ValueId sum = b.F(0);
        // The constant reads are chained into one sum, so dropping any of them would change what
        // is stored.
        for (uint32_t offset : c.constant_offsets)
            sum = b.Op(Op::kAdd, Float(), {sum, b.LoadUniform(a, Float(), offset, {0})});
        if (c.limit > 0) {
            // The index comes from an input, so the passes can't work out its value and have to
            // rely on `limit`.
            const uint32_t uv = b.Input(ir::Input::Semantic::kTexcoord, 0, Float(2));
            const ir::ValueId index = b.Op(Op::kConvert, Int(), {b.LoadInput(uv, Float(), {0})});
            sum = b.Op(
                Op::kAdd, Float(),
                {sum, b.LoadUniform(a, Float(), c.dynamic_offset, {0}, index, c.stride, c.limit)});
        }
        b.Store(out, sum, {0});
        ir::Program program = b.Take();
        RunPasses(&program);
        EXPECT_EQ(program.uniforms[a].used_registers, c.expected) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Forwarding and control flow: what the output reads after the passes.

TEST(StoreForwardingTest, LoadsBecomeWhatWasStored) {
    // Each case returns a value that went through a local. If the passes can tell what the local
    // holds, the output must read that constant directly; otherwise a load must remain.
    struct Case {
        const char* name;
        std::function<ir::ValueId(ProgramBuilder&)> build;  // the value stored to the output
        std::optional<float> constant;  // what it folds to; nullopt: a load remains
    };
    const Case cases[] = {
        {"constant_store",
         [](ProgramBuilder& b) {
             // The plain case: one store, then a load of the same component with nothing in
             // between.
             const uint32_t x = b.Local("x", Float());
             b.Store(x, b.F(2), {0});
             return b.Load(x, Float(), ir::kNoValue, {0});
         },
         2.0f},
        {"never_written_local_reads_zero",
         [](ProgramBuilder& b) {
             // Locals count as zero until written, so even a load without any store before it
             // folds. The zero divisor in the division test is made in this way.
             return b.Load(b.Local("x", Float()), Float(), ir::kNoValue, {0});
         },
         0.0f},
        {"equal_stores_on_both_branches",
         [](ProgramBuilder& b) {
             // The two branches store constants from separate calls to `b.F(3)`. To know `x` after
             // the if, the passes have to compare what the constants hold and not just which
             // instruction made them.
             const uint32_t x = b.Local("x", Float());
             b.If(
                 UnknownCondition(b), [&] { b.Store(x, b.F(3), {0}); },
                 [&] { b.Store(x, b.F(3), {0}); });
             return b.Load(x, Float(), ir::kNoValue, {0});
         },
         3.0f},
        {"different_stores_on_the_branches",
         [](ProgramBuilder& b) {
             // After the if, `x` may be 3 or 4. No single earlier value stands for both, so the
             // load stays.
             const uint32_t x = b.Local("x", Float());
             b.If(
                 UnknownCondition(b), [&] { b.Store(x, b.F(3), {0}); },
                 [&] { b.Store(x, b.F(4), {0}); });
             return b.Load(x, Float(), ir::kNoValue, {0});
         },
         std::nullopt},
        {"component_writes_add_up",
         [](ProgramBuilder& b) {
             // Components are tracked one by one. The second store sends its first part, 3, to
             // component 3 and its second part, 4, to component 2, so loading component 2 gives 4.
             // Ignoring the order of the mask would give 3.
             const uint32_t v = b.Local("v", Float(4));
             b.Store(v, b.Constant(Float(2), {Bits(1), Bits(2)}), {0, 1});
             b.Store(v, b.Constant(Float(2), {Bits(3), Bits(4)}), {3, 2});
             return b.Load(v, Float(), ir::kNoValue, {2});
         },
         4.0f},
        {"dynamic_element_store_forgets_the_array",
         [](ProgramBuilder& b) {
             // The unknown index may be 0, so after the second store element 0 holds either 1 or
             // 5. The 1 known from the first store must not be used any more.
             const uint32_t array = b.Local("array", Float(), 3);
             b.Store(array, b.F(1), {0}, b.I(0));
             const uint32_t uv = b.Input(ir::Input::Semantic::kTexcoord, 0, Float(2));
             const ir::ValueId index = b.Op(Op::kConvert, Int(), {b.LoadInput(uv, Float(), {0})});
             b.Store(array, b.F(5), {0}, index);
             return b.Load(array, Float(), b.I(0), {0});
         },
         std::nullopt},
        {"constant_element_store",
         [](ProgramBuilder& b) {
             // With constant indices the elements are told apart: loading element 2 gives its own
             // 7, not the 1 stored to element 0.
             const uint32_t array = b.Local("array", Float(), 3);
             b.Store(array, b.F(1), {0}, b.I(0));
             b.Store(array, b.F(7), {0}, b.I(2));
             return b.Load(array, Float(), b.I(2), {0});
         },
         7.0f},
        {"store_inside_a_loop_is_not_known_after_it",
         [](ProgramBuilder& b) {
             // The 1 stored before the loop is true for the first pass alone. After the loop `x`
             // is 2, 3 or more, depending on how often it ran.
             const uint32_t x = b.Local("x", Float());
             b.Store(x, b.F(1), {0});
             b.Loop([&] {
                 // The load inside the body mustn't take the 1 from before the loop either: from
                 // the second pass on it reads what the previous pass stored.
                 b.Store(x,
                         b.Op(Op::kAdd, Float(), {b.Load(x, Float(), ir::kNoValue, {0}), b.F(1)}),
                         {0});
                 b.If(UnknownCondition(b), [&] { b.Jump(Kind::kBreak); });
             });
             return b.Load(x, Float(), ir::kNoValue, {0});
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        const uint32_t out = b.ColorOutput(0);
        // The output is stored at the top level, even when the case writes its local inside a
        // branch or a loop, because StoredValue looks nowhere else.
        b.Store(out, c.build(b), {0});
        ir::Program program = b.Take();
        RunPasses(&program);
        const ir::Instruction* definition = Definition(program.body, StoredValue(program, out));
        ASSERT_NE(definition, nullptr) << c.name;
        // Asking for a load, and not just for something other than a constant, also catches a pass
        // that forwards one of the possible values in a computed form.
        if (!c.constant) {
            EXPECT_EQ(definition->op, ir::Op::kLoad) << c.name;
            continue;
        }
        ASSERT_EQ(definition->op, ir::Op::kConstant) << c.name;
        EXPECT_EQ(definition->constant.bits[0], Bits(*c.constant)) << c.name;
    }
}

// The counts are taken over the whole program after the passes, nested blocks included, so they
// show both what was removed and what has to stay.
TEST(DeadCodeTest, ControlFlowSettlesOnConstants) {
    struct Case {
        const char* name;
        std::function<void(ProgramBuilder&, uint32_t out)> build;
        // How many nodes of each kind must remain, including any store to a local that the passes
        // leave behind.
        size_t ifs, loops, discards, stores;
        // Expected to match the discards that remain: false in the row where the only discard was
        // removed.
        bool may_discard;
    };
    const Case cases[] = {
        {"constant_true_branch_is_spliced",
         [](ProgramBuilder& b, uint32_t out) {
             // The chosen store moves to the top level and the other one goes with its branch,
             // which leaves one store and no if.
             b.If(
                 b.B(true), [&] { b.Store(out, b.F(1), {0}); }, [&] { b.Store(out, b.F(2), {0}); });
         },
         0, 0, 0, 1, false},
        {"empty_if_goes",
         [](ProgramBuilder& b, uint32_t out) {
             // The constant in the branch has no reader. Once it is removed the branch is empty,
             // and the if and its condition have no purpose left.
             b.If(UnknownCondition(b), [&] { b.F(3); });  // an unread value only
             b.Store(out, b.F(1), {0});
         },
         0, 0, 0, 1, false},
        {"loop_that_starts_with_break_goes",
         [](ProgramBuilder& b, uint32_t out) {
             // The break is the first thing in the body, so the store after it never runs and the
             // loop does nothing. What remains is the store after the loop.
             b.Loop([&] {
                 b.Jump(Kind::kBreak);
                 b.Store(out, b.F(2), {0});
             });
             b.Store(out, b.F(1), {0});
         },
         0, 0, 0, 1, false},
        {"discard_on_false_goes",
         [](ProgramBuilder& b, uint32_t out) {
             // The condition is false, so the discard can never happen; the program must also stop
             // claiming that it may discard.
             b.Discard(b.B(false));
             b.Store(out, b.F(1), {0});
         },
         0, 0, 0, 1, false},
        {"discard_on_true_stays",
         [](ProgramBuilder& b, uint32_t out) {
             // The discard remains even though its condition is constant, and so does the store
             // that follows it.
             b.Discard(b.B(true));
             b.Store(out, b.F(1), {0});
         },
         0, 0, 1, 1, true},
        {"code_after_break_goes",
         [](ProgramBuilder& b, uint32_t out) {
             // The store before the break does run, so the loop stays around it, although it makes
             // only one pass. The store after the break is the one that goes.
             b.Loop([&] {
                 b.Store(out, b.F(1), {0});
                 b.Jump(Kind::kBreak);
                 b.Store(out, b.F(2), {0});
             });
         },
         0, 1, 0, 1, false},
        {"loop_writing_an_output_stays",
         [](ProgramBuilder& b, uint32_t out) {
             // An output store is an effect, so the loop can't be dropped. The remaining if holds
             // the break, which is the loop's way out.
             b.Loop([&] {
                 b.Store(out, b.F(1), {0});
                 b.If(UnknownCondition(b), [&] { b.Jump(Kind::kBreak); });
             });
         },
         1, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        const uint32_t out = b.ColorOutput(0);
        c.build(b, out);
        ir::Program program = b.Take();
        RunPasses(&program);
        EXPECT_EQ(CountNodes(program.body, Kind::kIf), c.ifs) << c.name;
        EXPECT_EQ(CountNodes(program.body, Kind::kLoop), c.loops) << c.name;
        EXPECT_EQ(CountNodes(program.body, Kind::kDiscard), c.discards) << c.name;
        EXPECT_EQ(CountNodes(program.body, Kind::kStore), c.stores) << c.name;
        EXPECT_EQ(program.may_discard, c.may_discard) << c.name;
    }
}

// Checks that chains of swizzles and constructs over one vector collapse to at most one swizzle of
// that vector.
TEST(SwizzleTest, PartsOfOneValueReadItDirectly) {
    struct Case {
        const char* name;
        std::function<ir::ValueId(ProgramBuilder&, ir::ValueId v)> build;  // v: a float4 input
        // True when the parts put together are exactly `v`, in which case not even a swizzle may
        // be left.
        bool is_v;                        // the output reads v itself
        std::vector<uint8_t> components;  // otherwise a swizzle of v with these
    };
    const Case cases[] = {
        {"all_four_in_order",
         [](ProgramBuilder& b, ir::ValueId v) {
             // The parts cover components 0, 1 and then 2 and 3 together, so the construct
             // rebuilds `v`. The uneven widths make sure that parts are matched by component and
             // not by operand.
             return b.Op(Op::kConstruct, Float(4),
                         {b.Swizzle(v, Float(), {0}), b.Swizzle(v, Float(), {1}),
                          b.Swizzle(v, Float(2), {2, 3})});
         },
         true,
         {}},
        {"reordered",
         [](ProgramBuilder& b, ir::ValueId v) {
             // Both parts come from `v` but out of order, so one swizzle with {3, 0} replaces two
             // swizzles and a construct.
             return b.Op(Op::kConstruct, Float(2),
                         {b.Swizzle(v, Float(), {3}), b.Swizzle(v, Float(), {0})});
         },
         false,
         {3, 0}},
        {"swizzle_of_a_swizzle",
         [](ProgramBuilder& b, ir::ValueId v) {
             // The outer swizzle picks entries 0 and 1 of the inner list {3, 2, 1, 0}, which are 3
             // and 2.
             return b.Swizzle(b.Swizzle(v, Float(4), {3, 2, 1, 0}), Float(2), {0, 1});
         },
         false,
         {3, 2}},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        const uint32_t out = b.ColorOutput(0);
        const ir::ValueId v =
            b.LoadInput(b.Input(ir::Input::Semantic::kTexcoord, 0, Float(4)), Float(4));
        const ir::ValueId value = c.build(b, v);
        const int width = b.program().values[value].type.width;
        // The cases build values that are four or two wide, so these two masks are enough; a case
        // of another width would need its own.
        b.Store(out, value,
                width == 4 ? std::vector<uint8_t>{0, 1, 2, 3} : std::vector<uint8_t>{0, 1});
        ir::Program program = b.Take();
        RunPasses(&program);
        const ir::ValueId stored = StoredValue(program, out);
        if (c.is_v) {
            // Compares value ids: the store has to name the input load itself, not an equal copy
            // of it.
            EXPECT_EQ(stored, v) << c.name;
            continue;
        }
        const ir::Instruction* definition = Definition(program.body, stored);
        ASSERT_NE(definition, nullptr) << c.name;
        ASSERT_EQ(definition->op, ir::Op::kSwizzle) << c.name;
        ASSERT_EQ(definition->operands.size(), 1u) << c.name;
        // The operand has to be `v` itself, so a swizzle that still goes through another swizzle
        // fails even if its components look right.
        EXPECT_EQ(definition->operands[0], v) << c.name;
        for (size_t i = 0; i < c.components.size(); ++i)
            EXPECT_EQ(definition->components[i], c.components[i]) << c.name << " component " << i;
    }
}

// The error belongs to integer division that is still in the program once its divisor is known.
// Float division by zero has a defined result and gives no message, and neither does a division in
// code that never runs.
TEST(DivisionTest, IntegerByConstantZeroIsAnError) {
    struct Case {
        const char* name;
        ir::Scalar scalar;
        bool in_dead_code;
        // The whole formatted text, with position and line end; empty when no message is expected.
        std::string messages;
    };
    const Case cases[] = {
        {"uint", ir::Scalar::kUint, false,
         "main.fx(3,14): error: unsigned integer division by zero\n"},
        {"int", ir::Scalar::kInt, false, "main.fx(3,14): error: integer division by zero\n"},
        {"float_is_an_infinity", ir::Scalar::kFloat, false, ""},
        {"dead_code", ir::Scalar::kUint, true, ""},
    };
    for (const Case& c : cases) {
        ProgramBuilder b;
        const uint32_t out = b.ColorOutput(0);
        // The divisor is a load, so it turns into a constant zero only after forwarding. A check
        // made on the program as it was built would see nothing wrong with it.
        const uint32_t zero = b.Local("i", {c.scalar, 1});  // never written: zero
        const auto divide = [&] {
            b.At({0, 3, 14});
            const ir::ValueId one = b.Constant({c.scalar, 1}, {1});
            const ir::ValueId quotient = b.Op(
                Op::kDiv, {c.scalar, 1}, {one, b.Load(zero, {c.scalar, 1}, ir::kNoValue, {0})});
            // The output is a float, so the quotient is converted first. Storing it also keeps the
            // division live; without a reader it could be removed as dead code.
            b.Store(out, b.Op(Op::kConvert, Float(), {quotient}), {0});
        };
        // The same division inside a branch that is never taken: removing the branch must also
        // spare the program the error.
        if (c.in_dead_code)
            b.If(b.B(false), divide);
        else
            divide();
        ir::Program program = b.Take();
        Diagnostics diagnostics;
        // Called directly, since the RunPasses helper above would fail on the messages that two of
        // these cases expect.
        optimize::RunPasses(&program, &diagnostics);
        EXPECT_EQ(diagnostics.Format({"main.fx"}), c.messages) << c.name;
    }
}

TEST(UsageTest, SamplersAndInputsInDeadCodeAreUnused) {
    ProgramBuilder b;
    const uint32_t live = b.Sampler("live");
    const uint32_t dead = b.Sampler("dead");
    const uint32_t uv = b.Input(ir::Input::Semantic::kTexcoord, 0, Float(2));
    const uint32_t tint = b.Input(ir::Input::Semantic::kColor, 0, Float(4));
    const uint32_t out = b.ColorOutput(0);
    // Loaded outside the branch and shared by both samples, so `uv` has to stay used through the
    // live sample even when the dead one goes.
    const ir::ValueId coordinate = b.LoadInput(uv, Float(2), {0, 1});
    // `dead` and `tint` are reached from this branch alone. Once it is removed, nothing refers to
    // them and their marks must be off.
    b.If(b.B(false), [&] {
        b.Store(out, b.Sample(dead, ir::SampleKind::kPlain, {coordinate}));
        b.Store(out, b.LoadInput(tint, Float(4)));
    });
    b.Store(out, b.Sample(live, ir::SampleKind::kPlain, {coordinate}));
    ir::Program program = b.Take();
    RunPasses(&program);
    // Read by the indices from the builder: like unused uniforms, unused samplers and inputs keep
    // their place in the lists and only lose their mark.
    EXPECT_TRUE(program.samplers[live].used);
    EXPECT_FALSE(program.samplers[dead].used);
    EXPECT_TRUE(program.inputs[uv].used);
    EXPECT_FALSE(program.inputs[tint].used);
}

}  // namespace
}  // namespace hlsl
