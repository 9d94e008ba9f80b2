// The command line fxconform and fxrealworld share: a flag anywhere, one
// directory, --help and --version alone, and the line naming what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_arguments.h"

namespace {

using conformance::ReadFlagAndDirectory;
using conformance::ToolRequest;

TEST(ToolArguments, ReadsTheFlagTheDirectoryAndTheRequestsThatNeedNothingElse) {
    const struct {
        std::vector<std::string> arguments;
        ToolRequest request;
        bool flag;
        std::string directory;
        std::string problem;
    } cases[] = {
        {{"dir"}, ToolRequest::kRun, false, "dir", ""},
        {{"--no-draw", "dir"}, ToolRequest::kRun, true, "dir", ""},
        {{"dir", "--no-draw"}, ToolRequest::kRun, true, "dir", ""},
        {{"-"}, ToolRequest::kRun, false, "-", ""},
        {{"--help"}, ToolRequest::kHelp, false, "", ""},
        {{"dir", "-h", "--bogus"}, ToolRequest::kHelp, false, "", ""},
        {{"--version", "dir"}, ToolRequest::kVersion, false, "", ""},
        {{}, ToolRequest::kWrong, false, "", "a directory is needed"},
        {{"--no-draw"}, ToolRequest::kWrong, true, "", "a directory is needed"},
        {{"--bogus", "dir"}, ToolRequest::kWrong, false, "", "unknown option '--bogus'"},
        {{"dir", "other"}, ToolRequest::kWrong, false, "dir", "unexpected argument 'other'"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(::testing::PrintToString(expected.arguments));
        std::vector<std::string> words = {"tool"};
        words.insert(words.end(), expected.arguments.begin(), expected.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        bool flag = false;
        std::string directory;
        std::string problem;
        EXPECT_EQ(ReadFlagAndDirectory(static_cast<int>(argv.size()), argv.data(), "--no-draw",
                                       &flag, &directory, &problem),
                  expected.request);
        EXPECT_EQ(flag, expected.flag);
        EXPECT_EQ(directory, expected.directory);
        EXPECT_EQ(problem, expected.problem);
    }
}

}  // namespace
