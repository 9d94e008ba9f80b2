#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "preprocess/preprocessor.h"

namespace hlsl {
namespace {

using Files = std::map<std::string, std::string>;

FileReader MapReader(Files files) {
    return [files = std::move(files)](const std::string& path, std::string* text,
                                      std::string* problem) {
        auto it = files.find(path);
        if (it == files.end()) {
            *problem = "no such file";
            return false;
        }
        *text = it->second;
        return true;
    };
}

struct Result {
    PreprocessOutput out;
    Diagnostics diagnostics;

    std::string Messages() const {
        std::vector<std::string> names;
        for (const SourceText& file : out.files) names.push_back(file.path);
        return diagnostics.Format(names);
    }
    // Token texts joined by spaces, the closing kEnd left out.
    std::string Texts() const {
        std::string s;
        for (const Token& t : out.tokens) {
            if (t.kind == TokenKind::kEnd) continue;
            if (!s.empty()) s += ' ';
            s += t.text;
        }
        return s;
    }
    std::string Kinds() const {
        static const char* const kNames[] = {"id", "int", "float", "str", "punct", "pack", "end"};
        std::string s;
        for (const Token& t : out.tokens) {
            if (t.kind == TokenKind::kEnd) continue;
            if (!s.empty()) s += ' ';
            s += std::string(kNames[static_cast<int>(t.kind)]) + ":" + std::string(t.text);
        }
        return s;
    }
    // text@line:col, with the file's name when it is not the main file.
    std::string Places() const {
        std::string s;
        for (const Token& t : out.tokens) {
            if (t.kind == TokenKind::kEnd) continue;
            if (!s.empty()) s += ' ';
            s += std::string(t.text) + "@";
            if (t.where.file != 0) s += out.files.at(t.where.file).path + ":";
            s += std::to_string(t.where.line) + ":" + std::to_string(t.where.column);
        }
        return s;
    }
};

Result PreprocessText(const std::string& text, Files files = {},
                      const std::string& main = "main.fx") {
    Result r;
    r.out = Preprocess(main, text, MapReader(std::move(files)), &r.diagnostics);
    return r;
}

struct Case {
    std::string source;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.source; }

// --- Token forms ---

class TokenForms : public testing::TestWithParam<Case> {};

TEST_P(TokenForms, KindsAndTexts) {
    Result r = PreprocessText(GetParam().source);
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Kinds(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Literals, TokenForms,
    testing::Values(
        Case{"foo _bar b9 float4x4", "id:foo id:_bar id:b9 id:float4x4"},
        Case{"0x1F 0XaBu 017 12 12u 12U 3l 3lu 3Lu 0",
             "int:0x1F int:0XaBu int:017 int:12 int:12u int:12U int:3l int:3lu int:3Lu int:0"},
        Case{"1.0 .5 1. 1e3 1.5e-3f 2.0h 1.0L 1E+2 3.5F 7e-1H 0.0",
             "float:1.0 float:.5 float:1. float:1e3 float:1.5e-3f float:2.0h float:1.0L float:1E+2 "
             "float:3.5F float:7e-1H float:0.0"},
        Case{R"("a b" "q\"x" "")", R"(str:"a b" str:"q\"x" str:"")"},
        Case{"\"ab\\\ncd\" 1\\\r\n.5", R"(str:"abcd" float:1.5)"},  // spliced inside tokens
        // Literals with swizzles are a number, '.' and a name.
        Case{"1.0.xxx 2.x 0.5f.rg",
             "float:1.0 punct:. id:xxx int:2 punct:. id:x float:0.5f punct:. id:rg"}));

INSTANTIATE_TEST_SUITE_P(
    Punctuators, TokenForms,
    testing::Values(
        Case{">>= <<= ++ -- -> && || == != <= >= << >> += -= *= /= %= &= |= ^= ::",
             "punct:>>= punct:<<= punct:++ punct:-- punct:-> punct:&& punct:|| punct:== punct:!= "
             "punct:<= punct:>= punct:<< punct:>> punct:+= punct:-= punct:*= punct:/= punct:%= "
             "punct:&= punct:|= punct:^= punct:::"},
        Case{"{}[]();,.?:~!+-*/%<>&|^ =",
             "punct:{ punct:} punct:[ punct:] punct:( punct:) punct:; punct:, punct:. punct:? "
             "punct:: punct:~ punct:! punct:+ punct:- punct:* punct:/ punct:% punct:< punct:> "
             "punct:& punct:| punct:^ punct:="},
        Case{"a<>=b", "id:a punct:< punct:>= id:b"},
        // Longest match first.
        Case{"a>>=b x+++y p-->q a<<b>>c s::t",
             "id:a punct:>>= id:b id:x punct:++ punct:+ id:y id:p punct:-- "
             "punct:> id:q id:a punct:<< id:b punct:>> id:c id:s punct::: id:t"},
        Case{"a.b[1]", "id:a punct:. id:b punct:[ int:1 punct:]"}));

// --- Locations ---

class Locations : public testing::TestWithParam<Case> {};

TEST_P(Locations, LineAndColumn) {
    Result r = PreprocessText(GetParam().source);
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Places(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Source, Locations,
    testing::Values(
        Case{"a /* x\ny */ b\n  c", "a@1:1 b@2:6 c@3:3"}, Case{"a // note\n\tb", "a@1:1 b@2:2"},
        Case{"a // note \\\nstill note\nc", "a@1:1 c@3:1"},  // a splice continues the comment
        Case{"ab\\\ncd e", "abcd@1:1 e@2:4"},                // a splice inside a name
        Case{"x \\\n y", "x@1:1 y@2:2"}, Case{"a\r\nb\r\n\tc", "a@1:1 b@2:1 c@3:2"},
        Case{"a\rb\rc", "a@1:1 b@2:1 c@3:1"},
        Case{"\xEF\xBB\xBF"
             "a b",
             "a@1:1 b@1:3"},
        Case{"#line 10\na\nb", "a@10:1 b@11:1"}, Case{"#line 7 \"shown.fx\"\na", "a@shown.fx:7:1"},
        Case{"#if 0\nq\n#endif\nz", "z@4:1"}, Case{"/* a\n */ #define X 1\nX", "1@3:1"}));

INSTANTIATE_TEST_SUITE_P(Macros, Locations,
                         testing::Values(
                             // Expanded tokens sit at the macro's use.
                             Case{"#define M a b\nx M", "x@2:1 a@2:3 b@2:3"},
                             Case{"#define F(x) x + 1\n  F(\nq\n)", "q@2:3 +@2:3 1@2:3"},
                             Case{"#define I(x) x\n#define O I(k)\n\n   O", "k@4:4"},
                             Case{"a\n__LINE__", "a@1:1 2@2:1"}));

// --- Macros ---

class Macros : public testing::TestWithParam<Case> {};

TEST_P(Macros, Expansion) {
    Result r = PreprocessText(GetParam().source);
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Texts(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ObjectAndFunction, Macros,
    testing::Values(Case{"#define A 1\nA", "1"}, Case{"#define E\nx E y", "x y"},
                    Case{"#define A B\n#define B 2\nA", "2"},
                    Case{"#define F(x, y) x+y\nF(1, 2)", "1 + 2"},
                    Case{"#define F(x) [x]\nF((a, b))", "[ ( a , b ) ]"},
                    Case{"#define F(x) (x)\nF(F(1))", "( ( 1 ) )"},
                    Case{"#define F(x) x\nF + 1", "F + 1"}, Case{"#define F(x) x\nF", "F"},
                    Case{"#define F(x) <x>\nF()", "< >"}, Case{"#define Z() z\nZ()", "z"},
                    Case{"#define F(x) x\nF /* c */ (3)", "3"},
                    Case{"#define F(x) x\n#define G F(\nG 1)", "1"},
                    Case{"#define V(a, ...) a: __VA_ARGS__\nV(1, 2, 3)", "1 : 2 , 3"},
                    Case{"#define A 1\n#undef A\nA", "A"},
                    Case{"#define A 1\n#define A 1\nA", "1"},  // the same again is no redefinition
                    Case{"#define MAX(a, b) ((a) > (b) ? (a) : (b))\nMAX(x, MAX(y, z))",
                         "( ( x ) > ( ( ( y ) > ( z ) ? ( y ) : ( z ) ) ) ? ( x ) : ( ( ( y ) > ( "
                         "z ) ? ( y ) : ( z ) ) ) )"}));

INSTANTIATE_TEST_SUITE_P(
    StringifyAndPaste, Macros,
    testing::Values(
        Case{"#define S(x) #x\nS(  a   +\n  b )", R"("a + b")"},
        Case{"#define S(x) #x\nS(\"q\\n\")", R"("\"q\\n\"")"},
        Case{"#define S(x) #x\nS()", R"("")"},
        Case{"#define S(x) #x\n#define X(x) S(x)\n#define V 42\nS(V) X(V)", R"("V" "42")"},
        Case{"#define C(a, b) a##b\nC(x, 1) C(+, =) C(, y) C(y, ) C(1, .5f)", "x1 += y y 1.5f"},
        Case{"#define C(a, b) a ## b\n#define xy 7\nC(x, y)", "7"},
        Case{"#define C(a, b, c) a ## b ## c\nC(p, , q) C(, , r)", "pq r"},
        Case{"#define P a ## b\nP", "a ## b"}));

INSTANTIATE_TEST_SUITE_P(
    SelfReference, Macros,
    testing::Values(Case{"#define foo foo + 1\nfoo", "foo + 1"},
                    Case{"#define a b\n#define b a\na b", "a b"},
                    Case{"#define f(x) f(x + 1)\nf(2)", "f ( 2 + 1 )"},
                    Case{"#define f(a) a*g\n#define g(a) f(a)\nf(2)(9)", "2 * 9 * g"},
                    // Painted names stay unexpanded when handed on as arguments.
                    Case{"#define I(x) x\n#define r I(r)\nr", "r"}));

INSTANTIATE_TEST_SUITE_P(
    Builtins, Macros,
    testing::Values(Case{"#define L __LINE__\n\nL", "3"}, Case{"__FILE__", R"("main.fx")"},
                    Case{"#line 40 \"x.fx\"\n__LINE__ __FILE__", R"(40 "x.fx")"},
                    Case{"#ifdef __LINE__\ny\n#endif", "y"},
                    // Nothing like a compiler version or shader model is predefined.
                    Case{"#if defined(_MSC_VER) || defined(SHADER_MODEL) || "
                         "defined(__hlsl_dx_compiler)\nn\n#endif\ny",
                         "y"}));

// --- Conditionals ---

INSTANTIATE_TEST_SUITE_P(
    Conditionals, Macros,
    testing::Values(
        Case{"#if 1\na\n#else\nb\n#endif", "a"},
        Case{"#if 0\na\n#elif 2 > 1\nb\n#else\nc\n#endif", "b"},
        Case{"#if 0\na\n#elif 0\nb\n#else\nc\n#endif", "c"},
        Case{"#define X\n#ifdef X\na\n#endif\n#ifndef X\nb\n#endif\n#ifndef Y\nc\n#endif", "a c"},
        Case{"#if 1\n#if 0\na\n#else\nb\n#endif\n#endif", "b"},
        // Skipped groups are only tracked for nesting.
        Case{"#if 0\n#if garbage (\n#elif 1/0\n#else\n@@ 'x \xB1\n#endif\n#bogus\n#endif\nok",
             "ok"},
        Case{"#if 1\na\n#elif 1/0\nb\n#endif", "a"},
        Case{"#define D defined(X)\n#define X\n#if D\ny\n#endif", "y"},
        Case{"#define N 3\n#if N * 2 == 6 && defined N\ny\n#endif", "y"},
        Case{"#ifndef GUARD\n#define GUARD\nonce\n#endif\n#ifndef GUARD\ntwice\n#endif", "once"}));

struct Condition {
    std::string expression;
    bool value;
};

std::ostream& operator<<(std::ostream& os, const Condition& c) { return os << c.expression; }

class Expressions : public testing::TestWithParam<Condition> {};

TEST_P(Expressions, Value) {
    Result r = PreprocessText("#if " + GetParam().expression + "\nyes\n#else\nno\n#endif");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Texts(), GetParam().value ? "yes" : "no");
}

INSTANTIATE_TEST_SUITE_P(
    Operators, Expressions,
    testing::Values(
        Condition{"1 + 2 * 3 == 7", true}, Condition{"(1 + 2) * 3 == 9", true},
        Condition{"10 / 3 == 3", true}, Condition{"-7 / 2 == 2147483644", true},
        Condition{"-7 % 2 == 1", true}, Condition{"1 << 4 == 16", true},
        Condition{"-1 >> 1 == 0x7fffffff", true}, Condition{"0x10 == 16 && 010 == 8", true},
        Condition{"1 ? 2 : 3", true}, Condition{"0 ? 1 : 0", false},
        Condition{"1 ? 0 : 1 ? 1 : 1", false}, Condition{"!0 && ~0 == -1", true},
        Condition{"-1 < 0", false}, Condition{"-1 < 0u", false},  // unsigned comparison
        Condition{"3 > 2 > 1", false}, Condition{"(2 & 3 | 4 ^ 1) == 7", true},
        Condition{"5 - 3 - 1 == 1", true}, Condition{"2 >= 2 && 2 <= 2 && 1 != 2", true},
        Condition{"UNKNOWN", false}, Condition{"UNKNOWN == 0", true},
        Condition{"defined UNKNOWN", false}, Condition{"!defined(UNKNOWN)", true},
        Condition{"0xFFFFFFFFFFFFFFFF == -1", true}, Condition{"18446744073709551615u > 0", true},
        // Unevaluated operands may divide by zero.
        Condition{"1 || 1 / 0", true}, Condition{"0 && 1 % 0", false},
        Condition{"0 ? 1 / 0 : 1", true}, Condition{"-2147483647 - 1 == 0x80000000", true},
        Condition{"0x80000000 / -1 == 0", true}, Condition{"1 << 70 == 0", true},
        Condition{"99999999999999999999 == 1661992959", true}));

// --- Diagnostics ---

struct ErrorCase {
    std::string source;
    std::string messages;
    Files files = {};
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.source; }

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, ExactMessages) {
    Result r = PreprocessText(GetParam().source, GetParam().files);
    EXPECT_EQ(r.Messages(), GetParam().messages);
    ASSERT_FALSE(r.out.tokens.empty());
    EXPECT_EQ(r.out.tokens.back().kind, TokenKind::kEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Lexical, Errors,
    testing::Values(
        ErrorCase{"a /* open\n\n",
                  "main.fx(1,3): warning: unterminated comment ends at the end of the file\n"},
        ErrorCase{"x = \"abc\ny", "main.fx(1,5): error: unterminated string literal\n"},
        ErrorCase{"float a; \xB1", "main.fx(1,10): error: invalid character in source\n"},
        ErrorCase{"a \xC3\xA9 b @ c",
                  "main.fx(1,3): error: invalid character in source\n"
                  "main.fx(1,8): error: invalid character in source\n"},
        ErrorCase{std::string("a\0b", 3), "main.fx(1,2): error: invalid character in source\n"},
        ErrorCase{"a ... b", "main.fx(1,3): error: unexpected '...'\n"},
        ErrorCase{"x = 'c';", "main.fx(1,5): error: character literals are not supported\n"},
        ErrorCase{"09 1.2.3 0x",
                  "main.fx(1,1): error: invalid numeric literal '09'\n"
                  "main.fx(1,4): error: invalid numeric literal '1.2.3'\n"
                  "main.fx(1,10): error: invalid numeric literal '0x'\n"},
        ErrorCase{"#define M 1.2.3\nx M", "main.fx(2,3): error: invalid numeric literal '1.2.3'\n"},
        ErrorCase{"#define K \\ \nK",
                  "main.fx(1,11): warning: backslash followed by spaces does not continue the "
                  "line\n"}));

INSTANTIATE_TEST_SUITE_P(
    Directives, Errors,
    testing::Values(
        ErrorCase{"#foo", "main.fx(1,2): error: unknown preprocessor directive '#foo'\n"},
        ErrorCase{"# 12", "main.fx(1,3): error: unknown preprocessor directive '#12'\n"},
        ErrorCase{"#error stop here /* c */ now // c\n",
                  "main.fx(1,1): error: #error: stop here now\n"},
        ErrorCase{"  #error don't \"//\"\n", "main.fx(1,3): error: #error: don't \"//\"\n"},
        ErrorCase{"#if 1\nx",
                  "main.fx(1,1): warning: unterminated #if closed at the end of the file\n"},
        ErrorCase{"x\n  #ifdef A\n",
                  "main.fx(2,3): warning: unterminated #ifdef closed at the end of the file\n"},
        ErrorCase{"#endif", "main.fx(1,1): warning: #endif without #if ignored\n"},
        ErrorCase{"#else\n", "main.fx(1,1): warning: #else without #if ignored\n"},
        ErrorCase{"#elif 1\n", "main.fx(1,1): warning: #elif without #if ignored\n"},
        ErrorCase{"#if 1\n#else\n#else\n#endif",
                  "main.fx(3,1): warning: #else after #else ignored\n"},
        ErrorCase{"#if 1\n#else\n#elif 1\n#endif",
                  "main.fx(3,1): warning: #elif after #else ignored\n"},
        ErrorCase{"#line 0", "main.fx(1,7): error: #line number out of range\n"},
        ErrorCase{"#line x", "main.fx(1,7): error: #line expects a line number\n"},
        ErrorCase{"#line 3 file", "main.fx(1,9): error: #line expects a file name in quotes\n"},
        ErrorCase{"#line 7 \"other.fx\"\n@", "other.fx(7,1): error: invalid character in source\n"},
        ErrorCase{"#undef __LINE__",
                  "main.fx(1,8): warning: built-in macro '__LINE__' undefined\n"},
        ErrorCase{"#define __FILE__ 1",
                  "main.fx(1,9): warning: built-in macro '__FILE__' redefined\n"},
        ErrorCase{"#ifdef\n#endif", "main.fx(1,1): error: macro name missing in #ifdef\n"},
        ErrorCase{"#ifdef 3\n#endif", "main.fx(1,8): error: macro name must be an identifier\n"}));

INSTANTIATE_TEST_SUITE_P(
    Expressions, Errors,
    testing::Values(
        ErrorCase{"#if 1/0\n#endif", "main.fx(1,6): error: division by zero in #if expression\n"},
        ErrorCase{"#if 0\n#elif 5 % 0\n#endif",
                  "main.fx(2,9): error: division by zero in #elif expression\n"},
        ErrorCase{"#if\n#endif", "main.fx(1,1): error: #if with no expression\n"},
        ErrorCase{"#if (1\n#endif", "main.fx(1,5): error: missing ')' in #if expression\n"},
        ErrorCase{"#if 1 +\n#endif",
                  "main.fx(1,7): error: missing value at the end of #if expression\n"},
        ErrorCase{"#if 1.0\n#endif",
                  "main.fx(1,5): error: floating-point value in #if expression\n"},
        ErrorCase{"#if 1 = 1\n#endif", "main.fx(1,7): error: unexpected '=' in #if expression\n"},
        ErrorCase{"#if 1 2\n#endif", "main.fx(1,7): error: unexpected '2' in #if expression\n"},
        ErrorCase{"#if \"s\"\n#endif",
                  "main.fx(1,5): error: unexpected '\"s\"' in #if expression\n"},
        ErrorCase{"#if 1 ? 2\n#endif", "main.fx(1,9): error: expected ':' in #if expression\n"},
        ErrorCase{"#if defined\n#endif",
                  "main.fx(1,5): error: macro name expected after 'defined'\n"},
        ErrorCase{"#if defined(A\n#endif", "main.fx(1,13): error: missing ')' after 'defined(A'\n"},
        // The failed #if counts as false; nothing else is reported.
        ErrorCase{"#if 1/0\na\n#else\nb\n#endif",
                  "main.fx(1,6): error: division by zero in #if expression\n"}));

INSTANTIATE_TEST_SUITE_P(
    MacroDefinitionsAndCalls, Errors,
    testing::Values(
        ErrorCase{"#define", "main.fx(1,1): error: macro name missing in #define\n"},
        ErrorCase{"#define 1", "main.fx(1,9): error: macro name must be an identifier\n"},
        ErrorCase{"#define defined",
                  "main.fx(1,9): error: 'defined' cannot be used as a macro name\n"},
        ErrorCase{"#define F(x, x) x", "main.fx(1,14): warning: duplicate macro parameter 'x'\n"},
        ErrorCase{"#define F(x",
                  "main.fx(1,10): error: expected ',' or ')' in macro parameter list\n"},
        ErrorCase{"#define F(1) x", "main.fx(1,11): error: expected a parameter name, found '1'\n"},
        ErrorCase{"#define S(x) #y",
                  "main.fx(1,14): error: '#' is not followed by a macro parameter\n"},
        ErrorCase{"#define A(x) ## x",
                  "main.fx(1,14): error: '##' cannot be at either end of a macro body\n"},
        ErrorCase{"#define A 1\n#define A 2\nA", "main.fx(2,9): warning: macro 'A' redefined\n"},
        ErrorCase{
            "#define F(x, y) x\nF(1)",
            "main.fx(2,1): warning: macro 'F' takes 2 arguments, 1 given: only its name is kept\n"},
        ErrorCase{
            "#define F(x) x\n  F(1, (2, 3), 4)",
            "main.fx(2,3): warning: macro 'F' takes 1 argument, 3 given: only its name is kept\n"},
        ErrorCase{
            "#define Z() z\nZ(1)",
            "main.fx(2,1): warning: macro 'Z' takes 0 arguments, 1 given: only its name is kept\n"},
        ErrorCase{"#define F(x) x\nF(1",
                  "main.fx(2,1): warning: unterminated call to macro 'F': only its name is kept\n"},
        ErrorCase{"#define F(x) x\nF(1\n#include \"a.h\"\n)",
                  "main.fx(3,1): error: #include inside the arguments of a macro call\n"},
        ErrorCase{"#define C(a, b) a##b\nC(+, -)",
                  "main.fx(2,1): error: pasting '+' and '-' does not give a valid token\n"},
        // A broken call in a directive leaves the name, which the directive reads.
        ErrorCase{"#define F(x) x\n#if F(1\n#endif",
                  "main.fx(2,5): warning: unterminated call to macro 'F': only its name is kept\n"},
        ErrorCase{"#define F(x) x\n#include F(",
                  "main.fx(2,10): warning: unterminated call to macro 'F': only its name is kept\n"
                  "main.fx(2,10): error: #include expects \"file\" or <file>\n"}));

INSTANTIATE_TEST_SUITE_P(
    IncludesAndPragmas, Errors,
    testing::Values(
        ErrorCase{"a\n#include \"missing.h\"\nb",
                  "main.fx(2,1): error: cannot open include file 'missing.h': no such file\n"},
        ErrorCase{"#include", "main.fx(1,1): error: #include expects \"file\" or <file>\n"},
        ErrorCase{"#include <>", "main.fx(1,1): error: empty file name in #include\n"},
        ErrorCase{"#include \"inc.h\"\n", "inc.h(2,1): error: invalid character in source\n",
                  Files{{"inc.h", "ok\n$"}}},
        ErrorCase{"#include \"inc.h\"\n",
                  "inc.h(1,1): warning: unterminated #if closed at the end of the file\n",
                  Files{{"inc.h", "#if 1\n"}}},
        ErrorCase{"#pragma foo(1)\n", "main.fx(1,9): warning: unknown pragma ignored\n"},
        ErrorCase{"#pragma warning(disable : 3571)\n#pragma def(ps_3_0, c0, 0, 0, 0, 0)\n", ""},
        ErrorCase{"#pragma pack_matrix(diagonal)",
                  "main.fx(1,9): warning: #pragma pack_matrix expects (row_major) or "
                  "(column_major); ignored\n"},
        ErrorCase{"#pragma message(\"hello\")",
                  "main.fx(1,1): warning: #pragma message: hello\n"}));

// --- pack_matrix ---

TEST(PackMatrix, TokenAtThePragma) {
    Result r = PreprocessText(
        "float4x4 a;\n#pragma pack_matrix(row_major)\nfloat4x4 b;\n  #pragma pack_matrix( "
        "column_major )\n");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Kinds(),
              "id:float4x4 id:a punct:; pack:row_major id:float4x4 id:b punct:; pack:column_major");
    EXPECT_EQ(
        r.Places(),
        "float4x4@1:1 a@1:10 ;@1:11 row_major@2:1 float4x4@3:1 b@3:10 ;@3:11 column_major@4:3");
}

// Windows expands no macro in a pragma before shader model 6.
TEST(PackMatrix, ArgumentIsTakenAsWritten) {
    Result r = PreprocessText(
        "#define MAJ row_major\n#pragma pack_matrix(MAJ)\n#if 0\n#pragma "
        "pack_matrix(column_major)\n#endif");
    EXPECT_EQ(r.Messages(),
              "main.fx(2,9): warning: #pragma pack_matrix expects (row_major) or (column_major); "
              "ignored\n");
    EXPECT_EQ(r.Kinds(), "");
}

// --- Source bytes ---

TEST(SourceBytes, HighBytesInCommentsAndStrings) {
    // Windows-1252 and UTF-8 text where the language allows any byte.
    Result r = PreprocessText(
        "// \xB1 0.5 \xE9t\xE9\nfloat a; /* \xC3\xA9 \xB1\n*/ b \"\xB1\"\n#if 0\n\xB1\n#endif");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Texts(), "float a ; b \"\xB1\"");
}

TEST(SourceBytes, EndTokenAtEndOfMainFile) {
    Result r = PreprocessText("a\nb\n");
    ASSERT_EQ(r.out.tokens.size(), 3u);
    EXPECT_EQ(r.out.tokens[2].kind, TokenKind::kEnd);
    EXPECT_EQ(r.out.tokens[2].where.line, 3u);
    EXPECT_EQ(r.out.tokens[2].where.column, 1u);
    Result empty = PreprocessText("");
    ASSERT_EQ(empty.out.tokens.size(), 1u);
    EXPECT_EQ(empty.out.tokens[0].kind, TokenKind::kEnd);
    ASSERT_EQ(empty.out.files.size(), 1u);
    EXPECT_EQ(empty.out.files[0].path, "main.fx");
}

// --- Includes ---

class Includes : public testing::Test {
protected:
    void SetUp() override {
        root_ =
            std::filesystem::temp_directory_path() /
            ("pp_includes_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "sub");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void Write(const std::string& relative, const std::string& text) {
        std::ofstream(root_ / relative, std::ios::binary) << text;
    }
    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

    Result RunMain(const std::string& text) {
        Result r;
        FileReader read = [this](const std::string& path, std::string* out, std::string* problem) {
            ++reads_[path];
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                *problem = "cannot open";
                return false;
            }
            std::stringstream s;
            s << in.rdbuf();
            *out = s.str();
            return true;
        };
        r.out = Preprocess(Path("main.fx"), text, read, &r.diagnostics);
        return r;
    }

    std::filesystem::path root_;
    std::map<std::string, int> reads_;
};

TEST_F(Includes, ResolvedBesideTheIncludingFile) {
    Write("sub/a.h", "a1\n#include \"b.h\"\n#include <c.h>\na2");
    Write("sub/b.h", "b");
    Write("sub/c.h", "c");
    Write("b.h", "wrong");
    Result r = RunMain("m1\n#include \"sub/a.h\"\nm2");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Texts(), "m1 a1 b c a2 m2");
    ASSERT_EQ(r.out.files.size(), 4u);
    EXPECT_EQ(r.out.files[0].path, Path("main.fx"));
    EXPECT_EQ(r.out.files[1].path, Path("sub/a.h"));
    EXPECT_EQ(r.out.files[2].path, Path("sub/b.h"));
    EXPECT_EQ(r.out.files[3].path, Path("sub/c.h"));
    EXPECT_EQ(r.out.files[2].text, "b");
    // Each token is placed in its own file.
    std::vector<std::pair<uint32_t, uint32_t>> places;
    for (const Token& t : r.out.tokens) places.push_back({t.where.file, t.where.line});
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 1}, {1, 1}, {2, 1}, {3, 1},
                                                           {1, 4}, {0, 3}, {0, 3}};
    EXPECT_EQ(places, expected);
}

TEST_F(Includes, ParentDirectoryAndAbsolutePaths) {
    Write("top.h", "top");
    Write("sub/a.h", "#include \"../top.h\"\n#include \"" + Path("sub/abs.h") + "\"");
    Write("sub/abs.h", "abs");
    Result r = RunMain("#include \"./sub/a.h\"");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Texts(), "top abs");
    ASSERT_EQ(r.out.files.size(), 4u);
    EXPECT_EQ(r.out.files[2].path, Path("top.h"));
    EXPECT_EQ(r.out.files[3].path, Path("sub/abs.h"));
}

TEST_F(Includes, TwiceIsReadTwiceAndListedOnce) {
    Write("x.h", "x");
    Result r = RunMain("#include \"x.h\"\n#include \"x.h\"\n#include \"sub/../x.h\"");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Texts(), "x x x");
    EXPECT_EQ(r.out.files.size(), 2u);
    EXPECT_EQ(reads_[Path("x.h")], 3);
}

TEST_F(Includes, GuardsAndPragmaOnce) {
    Write("guarded.h", "#ifndef G\n#define G\ng\n#endif\n");
    Write("once.h", "#pragma once\no\n");
    Result r = RunMain(
        "#include \"guarded.h\"\n#include \"once.h\"\n#include \"guarded.h\"\n#include "
        "\"once.h\"\nend");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Texts(), "g o end");
}

TEST_F(Includes, MacroNamedFileAndMacrosAcrossFiles) {
    Write("defs.h", "#define SCALE(x) ((x) * 2)\n");
    Result r = RunMain("#define DEFS \"defs.h\"\n#include DEFS\nSCALE(3) __FILE__");
    EXPECT_EQ(r.Messages(), "");
    EXPECT_EQ(r.Texts(), "( ( 3 ) * 2 ) \"" + Path("main.fx") + "\"");
}

TEST_F(Includes, ErrorNamesTheFileAsWritten) {
    Result r = RunMain("\n  #include \"nope.h\"\n");
    EXPECT_EQ(r.Messages(),
              Path("main.fx") + "(2,3): error: cannot open include file 'nope.h': cannot open\n");
}

// --- Where token texts live ---

// The texts view storage the output owns: files as read, pasted and
// stringified text. Moving the output must leave them valid, short files too.
TEST(TokenTexts, StayValidWhenTheOutputMoves) {
    Diagnostics diagnostics;
    PreprocessOutput first = Preprocess(
        "main.fx",
        "#define CAT(a, b) a##b\n#define STR(x) #x\n#include \"b.fx\"\nCAT(ab, cd) STR(e f) g",
        MapReader({{"b.fx", "h"}}), &diagnostics);
    Diagnostics short_diagnostics;
    PreprocessOutput short_first = Preprocess("main.fx", "i", MapReader({}), &short_diagnostics);
    std::vector<PreprocessOutput> moved;
    moved.push_back(std::move(first));
    moved.push_back(std::move(short_first));
    moved.reserve(16);  // moves them again
    std::string texts;
    for (const PreprocessOutput& out : moved) {
        for (const Token& t : out.tokens) texts += std::string(t.text) + "|";
    }
    EXPECT_FALSE(diagnostics.HasError());
    EXPECT_FALSE(short_diagnostics.HasError());
    EXPECT_EQ(texts, "h|abcd|\"e f\"|g||i||");
}

// --- Predefined macros ---

TEST(Predefined, DefinedBeforeTheMainFile) {
    Diagnostics diagnostics;
    PreprocessOutput out = Preprocess("main.fx", "#ifdef FLAG\nyes\n#endif\nN F(3)", MapReader({}),
                                      {{"FLAG", ""}, {"N", "4"}, {"F(x)", "x * 2"}}, &diagnostics);
    EXPECT_FALSE(diagnostics.HasError());
    std::string texts;
    for (const Token& t : out.tokens)
        texts += std::string(t.text) + (t.kind == TokenKind::kEnd ? "" : " ");
    EXPECT_EQ(texts, "yes 4 3 * 2 ");
}

// --- Robustness: hostile input ends in an error, never a crash or a hang ---

struct Hostile {
    std::string name;
    std::string source;
    std::string message;  // a part of the first error
    Files files = {};
    bool error = true;  // false: Windows takes it, with a warning here
};

std::ostream& operator<<(std::ostream& os, const Hostile& h) { return os << h.name; }

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string DoublingMacros(int levels) {
    std::string s = "#define m0 x x\n";
    for (int i = 1; i < levels; ++i) {
        s += "#define m" + std::to_string(i) + " m" + std::to_string(i - 1) + " m" +
             std::to_string(i - 1) + "\n";
    }
    return s + "m" + std::to_string(levels - 1) + "\n";
}

std::string DoublingPastes(int levels) {
    std::string s = "#define C(a, b) a ## b\n#define D(a) C(a, a)\n";
    return s + Repeat("D(", levels) + "x" + Repeat(")", levels);
}

// m0 expands to m1 x, m1 to m2 x, ...: each expansion stays open under the next.
std::string ChainedMacros(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += "#define m" + std::to_string(i) + " m" + std::to_string(i + 1) + " x\n";
    }
    return s + "m0\n";
}

std::string Parameters(int count) {
    std::string s = "p0";
    for (int i = 1; i < count; ++i) s += ", p" + std::to_string(i);
    return s;
}

class Robustness : public testing::TestWithParam<Hostile> {};

TEST_P(Robustness, ErrorNotCrash) {
    Result r = PreprocessText(GetParam().source, GetParam().files);
    ASSERT_EQ(r.diagnostics.HasError(), GetParam().error);
    EXPECT_NE(r.Messages().find(GetParam().message), std::string::npos)
        << r.Messages().substr(0, 500);
    ASSERT_FALSE(r.out.tokens.empty());
    EXPECT_EQ(r.out.tokens.back().kind, TokenKind::kEnd);
    EXPECT_LE(r.diagnostics.list().size(), 101u);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, Robustness,
    testing::Values(
        Hostile{"SelfInclude", "a\n#include \"main.fx\"\n", "#include nested too deeply",
                Files{{"main.fx", "a\n#include \"main.fx\"\n"}}},
        Hostile{"MutualInclude", "#include \"a.h\"", "#include nested too deeply",
                Files{{"a.h", "#include \"b.h\"\n"}, {"b.h", "#include \"a.h\"\n"}}},
        Hostile{"DoublingInclude", "#include \"d.h\"", "#include nested too deeply",
                Files{{"d.h", "#include \"d.h\"\n#include \"d.h\"\n"}}},
        Hostile{"DoublingMacros", DoublingMacros(40), "macro expansion too large"},
        Hostile{"DoublingPastes", DoublingPastes(60), "macro expansion too large"},
        Hostile{"DeepArguments", "#define F(x) x\n" + Repeat("F(", 1000) + Repeat(")", 1000),
                "macro arguments nested too deeply"},
        Hostile{"DeepLongArguments",
                "#define F(x) x\n" + Repeat("F(", 100000) + Repeat(")", 100000),
                "macro expansion too large"},
        Hostile{"UnclosedArguments",
                "#define F(x) x\n" + Repeat("F(", 100000),
                "unterminated call to macro 'F'",
                {},
                false},
        Hostile{"DeepParentheses",
                "#if " + Repeat("(", 100000) + "1" + Repeat(")", 100000) + "\n#endif",
                "#if expression nested too deeply"},
        Hostile{"DeepNegation", "#if " + Repeat("!", 100000) + "1\n#endif",
                "#if expression nested too deeply"},
        Hostile{"DeepTernary",
                "#if " + Repeat("1 ? ", 100000) + "1" + Repeat(" : 0", 100000) + "\n#endif",
                "#if expression nested too deeply"},
        Hostile{"TooManyTokens", Repeat("a ", 2'100'000), "more than 2000000 tokens"},
        Hostile{"TooManyTokensByMacro",
                "#define A a a a a a a a a a a\n#define B A A A A A A A A A A\n"
                "#define C B B B B B B B B B B\n" +
                    Repeat("C C C C C C C C C C\n", 300),
                "more than 2000000 tokens"},
        Hostile{"ChainedMacros", ChainedMacros(6000), "macro expansion nested too deeply"},
        Hostile{"ManyErrors", Repeat("@ a\n", 100000), "too many errors"},
        Hostile{"BodyUsesArgumentOften",
                "#define F(x) " + Repeat("x ", 5000) + "\nF(" + Repeat("y ", 5000) + ")",
                "macro expansion too large"},
        Hostile{"UnterminatedEverything",
                "#define F(x) x\n#if 1\n/* F(",
                "unterminated comment",
                {},
                false},
        Hostile{"LoneBackslashAtEnd", "a \\", "backslash", {}, false},
        Hostile{"DefineAtEnd", "#define F(", "macro parameter list"},
        Hostile{"ManyParameters", "#define F(" + Parameters(70000) + ") q\nF()",
                "too many macro parameters"},
        Hostile{"HugeStringify",
                "#define S(x) #x\n#define T(x) S(x x x x x x x x)\n#define X " +
                    Repeat("abcdefghij", 100000) + "\n" + "T(" + Repeat("X ", 200) + ")",
                "macro expansion too large"}),
    [](const testing::TestParamInfo<Hostile>& info) { return info.param.name; });

TEST(Robustness, WarningsAreCapped) {
    Result r = PreprocessText(Repeat("#pragma foo\n", 10000) + "x");
    EXPECT_FALSE(r.diagnostics.HasError());
    EXPECT_EQ(r.diagnostics.list().size(), 100u);
    EXPECT_EQ(r.Texts(), "x");
}

TEST(Robustness, RandomBytesNeverCrash) {
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    const std::string alphabet = "#define F(x) x ## # \"'/*\\\n\r()<>,.0123456789abcxyz_ \t\xB1";
    for (int i = 0; i < 300; ++i) {
        std::string text;
        size_t length = next() * 4;
        for (size_t j = 0; j < length; ++j) {
            text +=
                (next() % 4 == 0) ? static_cast<char>(next()) : alphabet[next() % alphabet.size()];
        }
        Result r = PreprocessText(text, Files{{"main.fx", text}});
        ASSERT_FALSE(r.out.tokens.empty());
        EXPECT_EQ(r.out.tokens.back().kind, TokenKind::kEnd);
    }
}

}  // namespace
}  // namespace hlsl
