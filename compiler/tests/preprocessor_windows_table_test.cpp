// Where the Windows preprocessor differs from C's, one case a row.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics.h"
#include "preprocess/preprocessor.h"

namespace hlsl {
namespace {

struct Row {
    const char* source;
    const char* expected;  // token texts joined by spaces
};

std::string Texts(const PreprocessOutput& out) {
    std::string s;
    for (const Token& t : out.tokens) {
        if (t.kind == TokenKind::kEnd) continue;
        if (!s.empty()) s += ' ';
        s += t.text;
    }
    return s;
}

class WindowsPreprocessor : public testing::TestWithParam<Row> {};

TEST_P(WindowsPreprocessor, Expands) {
    Diagnostics diagnostics;
    const auto no_files = [](const std::string&, std::string*, std::string* problem) {
        *problem = "no such file";
        return false;
    };
    const PreprocessOutput out = Preprocess("main.fx", GetParam().source, no_files, &diagnostics);
    EXPECT_FALSE(diagnostics.HasError()) << diagnostics.Format({"main.fx"});
    EXPECT_EQ(Texts(out), GetParam().expected);
}

// C pastes an argument as written; Windows expands it fully first, then
// pastes, then rescans the result.
INSTANTIATE_TEST_SUITE_P(
    PasteOperandsExpandedFirst, WindowsPreprocessor,
    testing::Values(Row{"#define C(a, b) a ## b\n#define N 5\nC(N, 1)", "51"},
                    Row{"#define C(a, b) a ## b\n#define N 5\nC(1, N)", "15"},
                    // A colour space named by a macro, its primaries by the pasted name.
                    Row{"#define sRGBx 7\n#define SPACE sRGB\n#define X(s) s##x\nX(SPACE)", "7"},
                    // Expanded to the end, not one level.
                    Row{"#define A B\n#define B q\n#define P(x) x##1\nP(A)", "q1"},
                    // An argument that is a call is called before the paste, and what the
                    // paste makes is expanded again.
                    Row{"#define IDX0 10\n#define IDX(i) IDX##i\n#define NAME(s, n) r_##s##_##n\n"
                        "#define R(n, i) NAME(n, IDX(i))\nR(t, 0)",
                        "r_t_10"},
                    // Several tokens paste at the edges; none leave the other operand alone.
                    Row{"#define V a b\n#define P(x) x##c\nP(V)", "a bc"},
                    Row{"#define E\n#define P(x) y##x\nP(E)", "y"},
                    // A function-like macro's name without a call stays a name.
                    Row{"#define F(x) x\n#define P(a) a##_s\nP(F)", "F_s"},
                    // Without ##, nothing changes: # still takes the argument as written.
                    Row{"#define S(x) #x\n#define V 42\nS(V)", "\"V\""}));

// A macro named in the body next to ## is expanded too, the macro being
// substituted excepted.
INSTANTIATE_TEST_SUITE_P(PasteBodyOperandsExpandedFirst, WindowsPreprocessor,
                         testing::Values(Row{"#define C 4\n#define A4 float4\n#define T A##C\nT",
                                             "float4"},
                                         Row{"#define W 2\n#define T(x) x##W\nT(v)", "v2"},
                                         Row{"#define X X##1\nX", "X1"},
                                         Row{"#define Y Z##1\n#define Z Y##2\nY", "Y21"}));

// A ## written in an argument pastes too, once the argument is expanded.
INSTANTIATE_TEST_SUITE_P(
    PasteInArguments, WindowsPreprocessor,
    testing::Values(Row{"#define N 1\n#define P(t, n) t n\nP(float, v##N)", "float v1"},
                    Row{"#define H(x) x\nH(a ## b) H(a ## b ## c)", "ab abc"},
                    Row{"#define O(x) I(x)\n#define I(x) [x]\nO(p##q)", "[ pq ]"},
                    // Within a string it is text.
                    Row{"#define S(x) #x\nS(a##b)", "\"a##b\""}));

struct ErrorRow {
    const char* source;
    const char* messages;
};

class WindowsPreprocessorError : public testing::TestWithParam<ErrorRow> {};

TEST_P(WindowsPreprocessorError, Reports) {
    Diagnostics diagnostics;
    const auto no_files = [](const std::string&, std::string*, std::string* problem) {
        *problem = "no such file";
        return false;
    };
    Preprocess("main.fx", GetParam().source, no_files, &diagnostics);
    EXPECT_EQ(diagnostics.Format({"main.fx"}), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    PasteInArguments, WindowsPreprocessorError,
    testing::Values(
        // The operand expands to nothing: nothing to paste to.
        ErrorRow{"#define E\n#define P(t, n) t n\nP(float, v##E)",
                 "main.fx(3,1): error: '##' in a macro argument has nothing to paste to\n"},
        ErrorRow{"#define H(x) x\nH(+ ## -)",
                 "main.fx(2,1): error: pasting '+' and '-' does not give a valid token\n"}));

}  // namespace
}  // namespace hlsl
