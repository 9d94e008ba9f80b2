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

// main.fx, which includes nothing.
PreprocessOutput PreprocessMain(const char* source, Diagnostics* diagnostics) {
    const FileReader no_files = [](const std::string&, std::string*, std::string* problem) {
        *problem = "no such file";
        return false;
    };
    return Preprocess("main.fx", source, no_files, diagnostics);
}

class WindowsPreprocessor : public testing::TestWithParam<Row> {};

TEST_P(WindowsPreprocessor, Expands) {
    Diagnostics diagnostics;
    const PreprocessOutput out = PreprocessMain(GetParam().source, &diagnostics);
    EXPECT_FALSE(diagnostics.HasError()) << diagnostics.Format({"main.fx"});
    EXPECT_EQ(Texts(out), GetParam().expected);
}

// C pastes an argument as written; Windows expands it fully first, then
// pastes, then rescans the result (the MPDN colour-space macros rely on it).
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

// Only a function-like macro pastes: in an object-like macro, and outside
// any macro, ## is text (which the parser then refuses).
INSTANTIATE_TEST_SUITE_P(
    PasteOnlyInFunctionLikeMacros, WindowsPreprocessor,
    testing::Values(Row{"#define P a ## b\nP", "a ## b"},
                    Row{"#define C 4\n#define A4 float4\n#define T A##C\nT", "A ## 4"},
                    Row{"#define X X##1\nX", "X ## 1"}, Row{"a ## b", "a ## b"},
                    // Pasting follows substitution, so a ## an argument brings pastes too.
                    Row{"#define F(x) x\nF(a ## b)", "ab"},
                    Row{"#define P a ## b\n#define F(x) [x]\nF(P)", "[ ab ]"},
                    Row{"#define F(x, y) x y\nF(p ##, q)", "pq"},
                    // A name written in the body is pasted as written.
                    Row{"#define W 2\n#define T(x) x##W\nT(v)", "vW"},
                    Row{"#define C(a, b, c) a ## b ## c\nC(p, , q) C(, , r) x C(, , )", "pq r x"}));

// #if computes in 32-bit unsigned integers, literals cut to their low 32 bits.
INSTANTIATE_TEST_SUITE_P(
    IfArithmeticIsUnsigned32Bit, WindowsPreprocessor,
    testing::Values(
        Row{"#if -1 == 0xffffffff\ny\n#endif", "y"},
        Row{"#if 8 / -3 == 0 && -8 / 3 == 1431655762\ny\n#endif", "y"},
        Row{"#if -2 % 3 == 2\ny\n#endif", "y"}, Row{"#if -1 > 0 && !(-1 < 0)\ny\n#endif", "y"},
        Row{"#if (1 << 31) * 2 == 0 && -1 >> 31 == 1\ny\n#endif", "y"},
        Row{"#if ~0 == 4294967295 && 0x100000001 == 1\ny\n#endif", "y"},
        Row{"#if 4294967296l == 0 && 8589934591ul == -1 && 4294967297lu == 1\ny\n#endif", "y"},
        Row{"#if 36893488147419103233 == 1\ny\n#endif", "y"}));

// A macro defined as nothing reads as 1 in #if and #elif, as shipped shaders rely on
// (`#define SMAA_HLSL_3` then `#if SMAA_HLSL_3`); `defined` and expansion outside #if are
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    IfTakesAnEmptyMacroAsSet, WindowsPreprocessor,
    testing::Values(Row{"#define E\n#if E\ny\n#else\nn\n#endif", "y"},
                    Row{"#define E\n#if 0\nn\n#elif E\ny\n#endif", "y"},
                    Row{"#define E\n#if E + 1 == 2 && !(E - 1)\ny\n#endif", "y"},
                    Row{"#define E\n#define A E\n#if A\ny\n#endif", "y"},
                    Row{"#define E\n#if defined(E) && defined E\ny\n#endif", "y"},
                    Row{"#define E\n#if U\nn\n#else\ny\n#endif", "y"},
                    Row{"#define Z 0\n#if Z\nn\n#else\ny\n#endif", "y"},
                    Row{"#define E\na E b", "a b"}));

// Calls: commas inside [ ] and { } do not split arguments; a '(' on the next
// line makes no call; directives inside the arguments are carried out.
INSTANTIATE_TEST_SUITE_P(
    MacroCalls, WindowsPreprocessor,
    testing::Values(Row{"#define S(a, b) b\nS([1, 2], {3, 4})", "{ 3 , 4 }"},
                    Row{"#define S(a, b) a\nS({[1, 2], (3, 4)}, 5)", "{ [ 1 , 2 ] , ( 3 , 4 ) }"},
                    Row{"#define F(x) x\nF (4) F(\n5\n)", "4 5"},
                    // Arguments are expanded once the call is read, with the macros then.
                    Row{"#define F(x) x\nF(a\n#define a b\n)", "b"},
                    Row{"#define F(x) [x]\nF(1\n#if 0\n2\n#else\n3\n#endif\n)", "[ 1 3 ]"},
                    Row{"#define F(x) x\nF(q\n#ifdef F\n#define K k\n#endif\n) K", "q k"},
                    // Nothing past the next line's first token is read to see that a
                    // name ending its line is not called.
                    Row{"#define F(x) x\nF\n#define Q q\n(Q)", "F ( q )"},
                    // The call takes the definition it started with.
                    Row{"#define F(x) x\nF(\n#undef F\n#define F(y) y y\nq) F(r)", "q r r"},
                    // A stray # is text too.
                    Row{"a # b", "a # b"}, Row{"#define H #\nH", "#"}));

// What Windows takes though it is likely a mistake: the output it gives, and
// a warning at the line.
struct WarnedRow {
    const char* source;
    const char* expected;
    const char* messages;
};

class WindowsPreprocessorWarns : public testing::TestWithParam<WarnedRow> {};

TEST_P(WindowsPreprocessorWarns, ExpandsAndWarns) {
    Diagnostics diagnostics;
    const PreprocessOutput out = PreprocessMain(GetParam().source, &diagnostics);
    EXPECT_FALSE(diagnostics.HasError());
    EXPECT_EQ(diagnostics.Format({"main.fx"}), GetParam().messages);
    EXPECT_EQ(Texts(out), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Conditionals, WindowsPreprocessorWarns,
    testing::Values(
        WarnedRow{"#if 1\na", "a",
                  "main.fx(1,1): warning: unterminated #if closed at the end of the file\n"},
        WarnedRow{"a\n#ifdef A\nb", "a",
                  "main.fx(2,1): warning: unterminated #ifdef closed at the end of the file\n"},
        WarnedRow{"#endif\na", "a", "main.fx(1,1): warning: #endif without #if ignored\n"},
        WarnedRow{"#if 0\nf\n#else\n#elif 1\np\n#endif", "p",
                  "main.fx(4,1): warning: #elif after #else ignored\n"},
        WarnedRow{"#if 0\nf\n#else\n#else\np\n#endif", "p",
                  "main.fx(4,1): warning: #else after #else ignored\n"},
        WarnedRow{"#if 1\np\n#else\n#else\nf\n#endif", "p",
                  "main.fx(4,1): warning: #else after #else ignored\n"}));

INSTANTIATE_TEST_SUITE_P(
    Macros, WindowsPreprocessorWarns,
    testing::Values(
        // A call that cannot be made leaves its name alone; its arguments go.
        WarnedRow{"#define F(a, b) a b\nF(x, y\nz", "F",
                  "main.fx(2,1): warning: unterminated call to macro 'F': only its name is kept\n"},
        WarnedRow{"#define F(a, b) a\nF(x, y, z) w", "F w",
                  "main.fx(2,1): warning: macro 'F' takes 2 arguments, 3 given: only its name is "
                  "kept\n"},
        // A '(' on the next line makes no call.
        WarnedRow{"#define F(x) x\nF\n(3)", "F ( 3 )",
                  "main.fx(2,1): warning: macro 'F' is not called: its '(' is on the next line\n"},
        WarnedRow{"#define G F\n#define F(x) x\nG\n(3)", "F ( 3 )",
                  "main.fx(3,1): warning: macro 'F' is not called: its '(' is on the next line\n"},
        WarnedRow{"#define F(a, a) a\nF(1, 2)", "1",
                  "main.fx(1,14): warning: duplicate macro parameter 'a'\n"},
        WarnedRow{"#define __LINE__ 7\n__LINE__", "7",
                  "main.fx(1,9): warning: built-in macro '__LINE__' redefined\n"},
        WarnedRow{"#undef __FILE__\n__FILE__", "__FILE__",
                  "main.fx(1,8): warning: built-in macro '__FILE__' undefined\n"}));

INSTANTIATE_TEST_SUITE_P(
    Lexical, WindowsPreprocessorWarns,
    testing::Values(
        WarnedRow{"s = \"a\nb\";\nt", "s = \"a\nb\" ; t",
                  "main.fx(1,5): warning: string literal spans lines\n"},
        WarnedRow{"a /* b\n", "a",
                  "main.fx(1,3): warning: unterminated comment ends at the end of the file\n"},
        // A backslash with spaces after it continues nothing; it is a token.
        WarnedRow{"#define K \\ \nK p", "\\ p",
                  "main.fx(1,11): warning: backslash followed by spaces does not continue the "
                  "line\n"},
        // In skipped code a string ends with its line, and nothing is said.
        WarnedRow{"#if 0\n\"a\n#else\nb\n#endif", "b", ""}));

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
    PreprocessMain(GetParam().source, &diagnostics);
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

// Only a macro defined as nothing is read as set: a call that expands to nothing, or a
// line with nothing on it, leaves #if without an expression.
INSTANTIATE_TEST_SUITE_P(
    IfWithNothingToRead, WindowsPreprocessorError,
    testing::Values(ErrorRow{"#define F()\n#if F()\n#endif",
                             "main.fx(2,1): error: #if with no expression\n"},
                    ErrorRow{"#if\n#endif", "main.fx(1,1): error: #if with no expression\n"}));

}  // namespace
}  // namespace hlsl
