// fxcompile --ir-after: the pass names it lists, the intermediate form it prints after the
// pass named, and the names it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "host_fixture.h"
#include "optimize/passes.h"

namespace {

using fxcompile::CommandLine;
using fxcompile::ParseCommandLine;

// Parses in this process and starts no binary. The rows cover both spellings of the value, joined
// by '=' and as the next argument, with the option before, between and after the operands. "list"
// is no pass name: it sets list_passes and leaves ir_after empty.
TEST(FxcompileIrAfter, CommandLineTakesAPassNameOrList) {
    const struct {
        std::vector<std::string> arguments;
        std::string ir_after;
        bool list_passes;
    } cases[] = {
        {{"main.fx", "ps_main", "--ir-after=fold"}, "fold", false},
        {{"--ir-after", "dead-code", "main.fx", "ps_main"}, "dead-code", false},
        {{"main.fx", "--ir-after=loop-shapes", "ps_main", "--glsl"}, "loop-shapes", false},
        // list needs no file, and takes one when given.
        {{"--ir-after=list"}, "", true},
        {{"main.fx", "ps_main", "--ir-after", "list"}, "", true},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(::testing::PrintToString(expected.arguments));
        // Made anew for each row, so a field set by one row cannot satisfy the next.
        CommandLine line;
        std::string problem;
        ASSERT_TRUE(ParseCommandLine(expected.arguments, &line, &problem)) << problem;
        EXPECT_EQ(line.ir_after, expected.ir_after);
        EXPECT_EQ(line.list_passes, expected.list_passes);
    }
}

// A name must match whole: "folding" begins with a real pass and "dead code" differs from one by a
// single character, yet both are refused. An empty value and a missing one give the same message.
// The last row has a valid pass but no file, which only "list" may leave out.
TEST(FxcompileIrAfter, CommandLineRefusesANameThatIsNoPass) {
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{"main.fx", "ps_main", "--ir-after=folding"},
         "--ir-after: there is no pass 'folding'; --ir-after=list lists them"},
        {{"main.fx", "ps_main", "--ir-after=dead code"},
         "--ir-after: there is no pass 'dead code'; --ir-after=list lists them"},
        {{"main.fx", "ps_main", "--ir-after="},
         "--ir-after needs a pass name; --ir-after=list lists them"},
        {{"main.fx", "ps_main", "--ir-after"},
         "--ir-after needs a pass name; --ir-after=list lists them"},
        {{"--ir-after=fold"}, "a file and an entry point are needed"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(::testing::PrintToString(expected.arguments));
        CommandLine line;
        std::string problem;
        EXPECT_FALSE(ParseCommandLine(expected.arguments, &line, &problem));
        EXPECT_EQ(problem, expected.problem);
    }
}

// A counted loop, and a branch that settles once folded so that folding runs twice.
constexpr char kShader[] =
    "float4 c : register(c0);\n"
    "float4 ps_main(float2 uv : TEXCOORD0) : COLOR {\n"
    "    float4 s = 0;\n"
    "    for (int i = 0; i < 8; i++) s += sin(uv.xyxy * i + c);\n"
    "    float x = 1;\n"
    "    if (x > 0) x = 2;\n"
    "    return s * x;\n"
    "}\n";

// GoogleTest builds a new fixture object for each test, so every test gets its own directory and
// must write the shader it compiles.
class FxcompileIrAfterBinary : public ::testing::Test {
protected:
    // Only out has its carriage returns removed; errors is kept as the tool wrote it.
    struct Run {
        int exit_code;
        std::string out;  // without the terminal's carriage returns
        std::string errors;
    };
    Run Fxcompile(const std::vector<std::string>& arguments) {
        fixture::ChildProcess tool(FXCOMPILE_BINARY, arguments, directory.path());
        const int exit_code = tool.Wait(30);
        std::string out = tool.Stdout();
        // std::remove moves the kept characters to the front and erase cuts off the rest. Without
        // this a line ending in "\r\n" would not match expected text such as "# after fold, run
        // 1\n".
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        return {exit_code, out, tool.Stderr()};
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    fixture::WorkingDirectory directory;
};

// The expected text is built from the pass table itself, so adding or reordering a pass needs no
// edit here. No shader is written, since listing needs none.
TEST_F(FxcompileIrAfterBinary, ListPrintsThePassesInOrderOneALine) {
    std::string expected;
    for (const hlsl::optimize::Pass& pass : hlsl::optimize::Passes())
        expected += std::string(pass.name) + "\n";
    const Run list = Fxcompile({"--ir-after=list"});
    EXPECT_EQ(list.exit_code, 0) << list.errors;
    EXPECT_EQ(list.out, expected);
    EXPECT_EQ(list.errors, "");
}

TEST_F(FxcompileIrAfterBinary, PrintsTheFormAfterEachRunOfTheNamedPass) {
    directory.WriteShader(kShader);
    const Run fold = Fxcompile({"main.fx", "ps_main", "--ir-after=fold"});
    EXPECT_EQ(fold.exit_code, 0) << fold.errors;
    // The match runs from the heading into the next line, so the form must follow its heading
    // directly. The shader's one float4 at c0 is the uniform, taking one register.
    EXPECT_TRUE(Has(fold.out, "# after fold, run 1\nuniform u0 'c' f32 regs=1 c0\n")) << fold.out;
    EXPECT_TRUE(Has(fold.out, "# after fold, run 2\n")) << fold.out;
    // Only the named pass prints, though others run in the same compile.
    EXPECT_FALSE(Has(fold.out, "# after dead-code")) << fold.out;

    // The loop's count is the loop-shapes pass's finding: not there before it runs.
    const Run placed = Fxcompile({"main.fx", "ps_main", "--ir-after=placement"});
    EXPECT_EQ(placed.exit_code, 0) << placed.errors;
    // The brace straight after "loop" is the check: once the count is known the line reads "loop
    // trips=8 {" and this text no longer matches.
    EXPECT_TRUE(Has(placed.out, "\nloop {\n")) << placed.out;
    const Run shaped = Fxcompile({"main.fx", "ps_main", "--ir-after=loop-shapes"});
    EXPECT_EQ(shaped.exit_code, 0) << shaped.errors;
    EXPECT_TRUE(Has(shaped.out, "# after loop-shapes, run 1\n")) << shaped.out;
    // i runs from 0 to 7 under i < 8, which makes eight trips.
    EXPECT_TRUE(Has(shaped.out, "\nloop trips=8 {\n")) << shaped.out;
}

TEST_F(FxcompileIrAfterBinary, AFailingCompileStillShowsTheFormAndItsMessages) {
    directory.WriteShader(
        "uint n;\n"
        "float4 ps_main() : COLOR { return n / 0u; }\n");
    const Run run = Fxcompile({"main.fx", "ps_main", "--ir-after=fold"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Has(run.out, "# after fold, run 1\n")) << run.out;
    EXPECT_TRUE(Has(run.errors, "main.fx(2,")) << run.errors;
}

// A refused command line exits with 2, where a failed compile exits with 1. The shader itself is
// valid and standard output must stay empty, so the name is refused before any form is printed.
TEST_F(FxcompileIrAfterBinary, AnUnknownPassIsRefusedWithExitTwo) {
    directory.WriteShader(kShader);
    const Run run = Fxcompile({"main.fx", "ps_main", "--ir-after=inline"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Has(run.errors,
                    "fxcompile: --ir-after: there is no pass 'inline'; "
                    "--ir-after=list lists them\n"))
        << run.errors;
}

}  // namespace
