// fxcompile's command line: the table of what it accepts and refuses, and the
// binary itself, where -D reaches the preprocessor, -I finds an include and
// --ir-after shows the compiler's passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "fxhost_version.h"
#include "host_fixture.h"
#include "optimize/passes.h"

namespace {

using fxcompile::CommandLine;
using fxcompile::ParseCommandLine;

// A macro as a test row expects it, compared field by field with the parser's own list.
struct Define {
    std::string name;
    std::string value;
};

// One row of the table: the arguments, without the program's name in front, and what the parser
// must fill in for them. Macros and include directories are listed in the order given, since both
// are compared in order.
struct Accepted {
    std::vector<std::string> arguments;
    std::string file;
    std::string entry;
    bool print_glsl;
    std::vector<Define> defines;
    std::vector<std::string> include_directories;
};

// A definition splits at its first '=' only, so "B=x=y" is the macro B with the value "x=y", and
// "F(x)=x*2" keeps its parameter list in the name.
TEST(FxcompileCommandLine, AcceptsOptionsAnywhereAroundTheOperands) {
    const Accepted cases[] = {
        {{"main.fx", "ps_main"}, "main.fx", "ps_main", false, {}, {}},
        {{"main.fx", "ps_main", "--glsl"}, "main.fx", "ps_main", true, {}, {}},
        {{"--glsl", "main.fx", "ps_main"}, "main.fx", "ps_main", true, {}, {}},
        {{"main.fx", "--glsl", "ps_main"}, "main.fx", "ps_main", true, {}, {}},
        // -D apart from and joined to its value; NAME alone is 1, an empty value stays empty.
        {{"-D", "LOBES=2", "a.hlsl", "main"}, "a.hlsl", "main", false, {{"LOBES", "2"}}, {}},
        {{"a.hlsl", "main", "-DAR=1"}, "a.hlsl", "main", false, {{"AR", "1"}}, {}},
        {{"-DFAST", "a.hlsl", "main"}, "a.hlsl", "main", false, {{"FAST", "1"}}, {}},
        {{"-D", "EMPTY=", "a.hlsl", "main"}, "a.hlsl", "main", false, {{"EMPTY", ""}}, {}},
        {{"-DF(x)=x*2", "a.hlsl", "main"}, "a.hlsl", "main", false, {{"F(x)", "x*2"}}, {}},
        {{"-DA=1", "-D", "B=x=y", "a.hlsl", "main"},
         "a.hlsl",
         "main",
         false,
         {{"A", "1"}, {"B", "x=y"}},
         {}},
        // -I apart and joined, in the order given.
        {{"-I", "inc", "-Iother/dir", "a.hlsl", "main"},
         "a.hlsl",
         "main",
         false,
         {},
         {"inc", "other/dir"}},
        // After -- everything is an operand, even what looks like an option.
        {{"--glsl", "--", "-odd.fx", "-h"}, "-odd.fx", "-h", true, {}, {}},
        // A lone - is an operand, as it is for most tools.
        {{"-", "main"}, "-", "main", false, {}, {}},
    };
    for (const Accepted& expected : cases) {
        // Prints the row's arguments with any failure below, since all rows share the same lines.
        SCOPED_TRACE(::testing::PrintToString(expected.arguments));
        CommandLine line;
        std::string problem;
        // A row refused by mistake ends the test here, because the fields checked next would mean
        // nothing.
        ASSERT_TRUE(ParseCommandLine(expected.arguments, &line, &problem)) << problem;
        EXPECT_FALSE(line.help);
        EXPECT_EQ(line.file, expected.file);
        EXPECT_EQ(line.entry, expected.entry);
        EXPECT_EQ(line.print_glsl, expected.print_glsl);
        // This has to be an ASSERT: the loop below indexes both lists by the expected size and
        // would run past the end of a shorter one.
        ASSERT_EQ(line.defines.size(), expected.defines.size());
        for (size_t i = 0; i < expected.defines.size(); ++i) {
            EXPECT_EQ(line.defines[i].name, expected.defines[i].name);
            EXPECT_EQ(line.defines[i].value, expected.defines[i].value);
        }
        EXPECT_EQ(line.include_directories, expected.include_directories);
    }
}

// --help and --version need nothing else; --ir-after takes a pass name, or
// list, which needs no file and takes one when given.
TEST(FxcompileCommandLine, ReadsTheModeItsOptionsAskFor) {
    const struct {
        std::vector<std::string> arguments;
        bool help;
        bool version;
        std::string ir_after;
        // "list" is not kept as a pass name: it sets this flag and leaves ir_after empty. Code
        // that reads ir_after therefore only finds the name of a real pass, or nothing.
        bool list_passes;
    } cases[] = {
        {{"--help"}, true, false, "", false},
        {{"-h"}, true, false, "", false},
        {{"main.fx", "-h"}, true, false, "", false},
        {{"--glsl", "--help", "--bogus"}, true, false, "", false},
        {{"--version"}, false, true, "", false},
        {{"main.fx", "--version"}, false, true, "", false},
        {{"--glsl", "--version", "--bogus"}, false, true, "", false},
        {{"main.fx", "ps_main", "--ir-after=fold"}, false, false, "fold", false},
        {{"--ir-after", "dead-code", "main.fx", "ps_main"}, false, false, "dead-code", false},
        {{"main.fx", "--ir-after=loop-shapes", "ps_main", "--glsl"},
         false,
         false,
         "loop-shapes",
         false},
        {{"--ir-after=list"}, false, false, "", true},
        {{"main.fx", "ps_main", "--ir-after", "list"}, false, false, "", true},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(::testing::PrintToString(expected.arguments));
        CommandLine line;
        std::string problem;
        // As above, a refused row stops the test before its unset fields are compared.
        ASSERT_TRUE(ParseCommandLine(expected.arguments, &line, &problem)) << problem;
        EXPECT_EQ(line.help, expected.help);
        EXPECT_EQ(line.version, expected.version);
        EXPECT_EQ(line.ir_after, expected.ir_after);
        EXPECT_EQ(line.list_passes, expected.list_passes);
    }
}

// Messages are compared whole, so a change of wording has to be made here too. A pass name must
// match in full: "fold" is a pass, "folding" is not. Naming a pass still calls for a file and an
// entry point, unlike asking for the list. An option left without its value is refused even when
// both operands are present.
TEST(FxcompileCommandLine, RefusesWhatMakesNoCommandAndNamesIt) {
    const struct {
        std::vector<std::string> arguments;
        std::string problem;
    } cases[] = {
        {{}, "a file and an entry point are needed"},
        {{"main.fx"}, "a file and an entry point are needed"},
        {{"main.fx", "ps_main", "extra"}, "unexpected argument 'extra'"},
        {{"main.fx", "ps_main", "--glsl=yes"}, "unknown option '--glsl=yes'"},
        {{"-x", "main.fx", "ps_main"}, "unknown option '-x'"},
        {{"main.fx", "ps_main", "-D"}, "-D needs a value"},
        {{"main.fx", "ps_main", "-I"}, "-I needs a value"},
        {{"-D", "=1", "main.fx", "ps_main"}, "-D needs a macro name: -D NAME or -D NAME=VALUE"},
        {{"-I", "", "main.fx", "ps_main"}, "-I needs a directory"},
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
        // The parser's text carries no program name. The binary puts "fxcompile: " in front, as
        // the tests of the binary below expect.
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

// The binary in a scratch directory: exit codes, where the usage goes, and
// the compile the options change.
class FxcompileBinaryTest : public ::testing::Test {
protected:
    // What one finished run left behind. The tests rely on three exit codes: 0 for success, 1 for
    // a compile that failed and 2 for a command line that was refused.
    struct Run {
        int exit_code;
        std::string out;  // without the terminal's carriage returns
        std::string errors;
    };
    // Runs the real binary with the scratch directory as its working directory, so names such as
    // "main.fx" in the arguments and in the messages are relative to it.
    Run Fxcompile(const std::vector<std::string>& arguments) {
        fixture::ChildProcess tool(FXCOMPILE_BINARY, arguments, directory.path());
        // The exit is waited for before either stream is read, so the tests look at the text of a
        // completed run and not at a part of it.
        const int exit_code = tool.Wait(30);
        std::string out = tool.Stdout();
        // Removing the carriage returns lets the tests compare with plain "\n". Only standard
        // output is treated this way.
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());  // the terminal's
        return {exit_code, out, tool.Stderr()};
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    fixture::WorkingDirectory directory;
};

TEST_F(FxcompileBinaryTest,
       UsageAndVersionGoToStandardOutputOnRequestAndUsageToStandardErrorOnAMistake) {
    // Help that was asked for is a result, so it goes to standard output with exit code 0 and
    // leaves standard error empty.
    const Run help = Fxcompile({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("usage: fxcompile"), std::string::npos);
    EXPECT_EQ(help.errors, "");

    // The same usage text after a mistake goes to standard error, below the message, and standard
    // output stays empty so that a script reading it does not take the usage for a result.
    const Run wrong = Fxcompile({"--bogus", "main.fx", "ps_main"});
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.errors.find("fxcompile: unknown option '--bogus'"), std::string::npos);
    EXPECT_NE(wrong.errors.find("usage: fxcompile"), std::string::npos);

    const Run version = Fxcompile({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The version is joined by the compiler to the strings around it, so FXHOST_VERSION has to be
    // a string literal.
    EXPECT_EQ(version.out, "fxcompile " FXHOST_VERSION "\n");
    EXPECT_EQ(version.errors, "");
}

TEST_F(FxcompileBinaryTest, DefineChangesTheCompile) {
    directory.Write("main.fx",
                    "#ifndef GAIN\n"
                    "#error GAIN is not defined\n"
                    "#endif\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return uv.xyxy * GAIN; }\n");
    const Run without = Fxcompile({"main.fx", "main"});
    EXPECT_EQ(without.exit_code, 1);
    EXPECT_NE(without.errors.find("main.fx(2,1): error: #error: GAIN is not defined"),
              std::string::npos)
        << without.errors;

    // The number 3.5 appears nowhere in the source, so finding it in the printed GLSL proves that
    // the value travelled from the command line through the preprocessor to the output.
    const Run joined = Fxcompile({"-DGAIN=3.5", "main.fx", "main", "--glsl"});
    EXPECT_EQ(joined.exit_code, 0) << joined.errors;
    EXPECT_NE(joined.out.find("3.5"), std::string::npos) << joined.out;

    // A bare name is 1, after the operands as well as before.
    const Run bare = Fxcompile({"main.fx", "main", "-D", "GAIN"});
    // Without a value GAIN becomes 1 and the product compiles. Had it been defined as empty,
    // "uv.xyxy * " would be a syntax error.
    EXPECT_EQ(bare.exit_code, 0) << bare.errors;
}

TEST_F(FxcompileBinaryTest, IncludeDirectoryIsSearchedAfterTheIncludingFilesOwn) {
    std::filesystem::create_directories(directory.path() + "/shaders");
    std::filesystem::create_directories(directory.path() + "/common");
    directory.Write("shaders/main.fx",
                    "#include \"tint.h\"\n"
                    "float4 main(float2 uv : TEXCOORD0) : COLOR { return TINT; }\n");
    directory.Write("common/tint.h", "#define TINT float4(0.25, 0.5, 0.75, 1)\n");

    // The header exists in common, but without -I that directory is not searched. The error points
    // at the #include line of the including file.
    const Run missing = Fxcompile({"shaders/main.fx", "main"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.errors.find("shaders/main.fx(1,1): error: cannot open include file"),
              std::string::npos)
        << missing.errors;

    // 0.75 occurs only in the header's colour, so its presence in the output shows that
    // common/tint.h was the file read.
    const Run found = Fxcompile({"-I", "common", "shaders/main.fx", "main", "--glsl"});
    EXPECT_EQ(found.exit_code, 0) << found.errors;
    EXPECT_NE(found.out.find("0.75"), std::string::npos) << found.out;

    // The including file's own directory comes first; an error in the file
    // found names it by where it was found.
    directory.Write("shaders/tint.h", "#define TINT float4(1, 0, 0.125, 1)\nfloat oops = ;\n");
    const Run beside = Fxcompile({"shaders/main.fx", "main", "-Icommon"});
    EXPECT_EQ(beside.exit_code, 1);
    EXPECT_NE(beside.errors.find("shaders/tint.h(2,"), std::string::npos) << beside.errors;
}

// The expected text is built from the optimizer's own table, so adding or moving a pass needs no
// change here. Passes named in the other tests must still be kept in step by hand.
TEST_F(FxcompileBinaryTest, ListPrintsThePassesInOrderOneALine) {
    std::string expected;
    for (const hlsl::optimize::Pass& pass : hlsl::optimize::Passes())
        expected += std::string(pass.name) + "\n";
    const Run list = Fxcompile({"--ir-after=list"});
    EXPECT_EQ(list.exit_code, 0) << list.errors;
    EXPECT_EQ(list.out, expected);
    EXPECT_EQ(list.errors, "");
}

TEST_F(FxcompileBinaryTest, PrintsTheFormAfterEachRunOfTheNamedPass) {
    directory.WriteShader(kShader);
    // In kShader x is 1, so the first folding settles "x > 0" and the branch disappears. That
    // leaves x as the constant 2 and gives folding more to do, hence a second run.
    const Run fold = Fxcompile({"main.fx", "ps_main", "--ir-after=fold"});
    EXPECT_EQ(fold.exit_code, 0) << fold.errors;
    // Runs are counted from 1, and the form follows its heading directly, starting with the
    // uniform.
    EXPECT_TRUE(Has(fold.out, "# after fold, run 1\nuniform u0 'c' f32 regs=1 c0\n")) << fold.out;
    EXPECT_TRUE(Has(fold.out, "# after fold, run 2\n")) << fold.out;
    // Only the named pass is shown, though others run in the same compile.
    EXPECT_FALSE(Has(fold.out, "# after dead-code")) << fold.out;

    // The loop's count is the loop-shapes pass's finding: not there before it runs.
    const Run placed = Fxcompile({"main.fx", "ps_main", "--ir-after=placement"});
    EXPECT_EQ(placed.exit_code, 0) << placed.errors;
    // The plain "loop {" would not match once a count is written between the word and the brace,
    // so this also checks that placement comes before loop-shapes.
    EXPECT_TRUE(Has(placed.out, "\nloop {\n")) << placed.out;
    const Run shaped = Fxcompile({"main.fx", "ps_main", "--ir-after=loop-shapes"});
    EXPECT_EQ(shaped.exit_code, 0) << shaped.errors;
    EXPECT_TRUE(Has(shaped.out, "# after loop-shapes, run 1\n")) << shaped.out;
    // The loop in kShader goes from i = 0 while i < 8, which makes 8 trips.
    EXPECT_TRUE(Has(shaped.out, "\nloop trips=8 {\n")) << shaped.out;
}

TEST_F(FxcompileBinaryTest, AFailingCompileStillShowsTheFormAndItsMessages) {
    directory.WriteShader(
        "uint n;\n"
        "float4 ps_main() : COLOR { return n / 0u; }\n");
    const Run run = Fxcompile({"main.fx", "ps_main", "--ir-after=fold"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(Has(run.out, "# after fold, run 1\n")) << run.out;
    EXPECT_TRUE(Has(run.errors, "main.fx(2,")) << run.errors;
}

// The shader is a good one, so the refusal comes from the option alone. Exit code 2 instead of 1,
// and an empty standard output, show that the command line was turned down and no compile was
// reported.
TEST_F(FxcompileBinaryTest, AnUnknownPassIsRefusedWithExitTwo) {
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
