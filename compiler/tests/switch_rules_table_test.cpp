// The switch statement as the Windows compiler takes it for ps_3_0, one case
// a row: the selector's type, which cases may fall through, labels with no
// statements, and the continue and return a switch cannot hold.
#include <gtest/gtest.h>

#include <string>

#include "tests/case_name.h"
#include "tests/compile_cases.h"

namespace hlsl {
namespace {

struct SwitchCase {
    const char* name;
    const char* body;   // the statements of main, on line 3, after `float4 c = 1;`
    const char* error;  // the first error, exactly; "" when Windows takes it
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

class SwitchRulesTable : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchRulesTable, TakesWhatWindowsTakes) {
    const SwitchCase& c = GetParam();
    const std::string source = std::string("uint4 v; float4 f; int n;\nfloat4 main() : COLOR {\n") +
                               "float4 c = 1; " + c.body + "\nreturn c; }\n";
    EXPECT_EQ(testing::FirstFrontEndError(source), c.error) << source;
}

INSTANTIATE_TEST_SUITE_P(
    Selectors, SwitchRulesTable,
    ::testing::Values(
        SwitchCase{"UintSelector", "switch (v.x) { case 0: c = 2; break; }", ""},
        SwitchCase{"IntSelector", "switch (n) { case 0: c = 2; break; }", ""},
        SwitchCase{"BoolSelector", "switch (v.x > 1) { case 1: c = 2; break; }", ""},
        SwitchCase{"FloatCaseLabels", "switch (v.x) { case 2.1f: c = 2; break; }", ""},
        SwitchCase{"FloatSelector", "switch (f.x) { case 0: c = 2; break; }",
                   "main.fx(3,23): error: a switch selector must be an integer at ps_3_0, not "
                   "'float'\n"},
        SwitchCase{"HalfSelector", "switch ((half)n) { case 0: c = 2; break; }",
                   "main.fx(3,23): error: a switch selector must be an integer at ps_3_0, not "
                   "'half'\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    FallThrough, SwitchRulesTable,
    ::testing::Values(
        SwitchCase{"EmptyLabelsShareACase",
                   "switch (n) { case 0: case 1: c = 2; break; case 3: default: case 4: break; }",
                   ""},
        SwitchCase{"EveryCaseReturns", "switch (n) { case 0: return 1; default: return 2; }", ""},
        SwitchCase{"BreakInBothBranches",
                   "switch (n) { case 0: if (f.x > 0) break; else break; default: break; }", ""},
        SwitchCase{"ReturnInBothBranches",
                   "switch (n) { case 0: if (f.x > 0) return 1; else return 2; default: break; }",
                   ""},
        SwitchCase{"CodeAfterAConstantTrueBreakNeverRuns",
                   "switch (n) { case 0: if (true) break; c = 9; case 1: c = 2; break; }", ""},
        SwitchCase{"BreakInABlock", "switch (n) { case 0: { c = 2; break; } default: break; }", ""},
        SwitchCase{"LoopThatNeverEndsButByReturn",
                   "switch (n) { case 0: for (;;) { return 2; } default: break; }", ""},
        SwitchCase{"FallsIntoTheNextCase", "switch (n) { case 0: c = 2; case 1: c = 3; break; }",
                   "main.fx(3,28): error: a case with statements must end in break or return\n"},
        SwitchCase{"LastCaseRunsOffTheEnd", "switch (n) { case 0: break; default: c = 3; }",
                   "main.fx(3,43): error: a case with statements must end in break or return\n"},
        SwitchCase{"BreakOnlyOnOneBranch",
                   "switch (n) { case 0: if (f.x > 0) break; default: break; }",
                   "main.fx(3,28): error: a case with statements must end in break or return\n"},
        SwitchCase{"ConstantFalseBreak", "switch (n) { case 0: if (false) break; default: break; }",
                   "main.fx(3,28): error: a case with statements must end in break or return\n"},
        SwitchCase{"BreakInsideALoopLeavesOnlyTheLoop",
                   "switch (n) { case 0: for (;;) { break; } default: break; }",
                   "main.fx(3,28): error: a case with statements must end in break or return\n"},
        SwitchCase{"DiscardDoesNotEndACase", "switch (n) { case 0: discard; case 1: return 4; }",
                   "main.fx(3,28): error: a case with statements must end in break or return\n"},
        SwitchCase{"LastCaseEndingInDiscard", "switch (n) { case 0: return 3; default: discard; }",
                   "main.fx(3,46): error: a case with statements must end in break or return\n"},
        SwitchCase{"TrailingCaseWithoutStatements", "switch (n) { case 0: return 3; case 2: }",
                   "main.fx(3,46): error: the last case of a switch needs a statement\n"},
        SwitchCase{"TrailingDefaultWithoutStatements", "switch (n) { case 0: return 3; default: }",
                   "main.fx(3,46): error: the last case of a switch needs a statement\n"}),
    testing::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Jumps, SwitchRulesTable,
    ::testing::Values(
        SwitchCase{"ReturnFromASwitchOutsideLoops",
                   "switch (n) { case 0: return 3; default: break; }", ""},
        SwitchCase{"BreakFromASwitchInALoop",
                   "for (int i = 0; i < 3; i++) { switch (n) { case 0: c += 1; break; } }", ""},
        SwitchCase{
            "ContinueInALoopInASwitchOutsideLoops",
            "switch (n) { case 0: for (int i = 0; i < 3; i++) { if (f.x > 0) continue; c += 1; } "
            "break; }",
            ""},
        SwitchCase{"ContinueLeavingTheSwitch",
                   "for (int i = 0; i < 3; i++) { switch (n) { case 0: c += 1; continue; break; "
                   "case 1: c += 2; break; } }",
                   "main.fx(3,74): error: 'continue' cannot leave a switch\n"},
        SwitchCase{
            "ContinueInALoopInASwitchInALoop",
            "for (int i = 0; i < 3; i++) { switch (n) { case 1: for (int j = 0; j < 3; j++) { "
            "if (v.w) continue; } break; } }",
            "main.fx(3,105): error: 'continue' in a switch inside a loop is not supported by "
            "ps_3_0\n"},
        SwitchCase{"ReturnFromASwitchInALoop",
                   "while (true) { switch (n) { case 0: c += 1; break; case 1: return c; } }",
                   "main.fx(3,74): error: 'return' from a switch inside a loop is not supported by "
                   "ps_3_0\n"},
        SwitchCase{
            "ReturnDeepInASwitchInALoop",
            "do { switch (n) { case 0: if (f.x > 0) { return c; } break; } } while (f.y > 0);",
            "main.fx(3,56): error: 'return' from a switch inside a loop is not supported by "
            "ps_3_0\n"}),
    testing::CaseName());

}  // namespace
}  // namespace hlsl
