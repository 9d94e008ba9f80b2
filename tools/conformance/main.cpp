// fxconform DIR: runs every *.shader_test file in DIR against the compiler
// and device stand-ins. The suite is tracked, not gating: the exit code is 0
// whatever the results, 2 when the runner cannot run at all.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "file_runner.h"
#include "report.h"
#include "shader_compiler.h"
#include "tool_arguments.h"

namespace {

constexpr int kCannotRun = 2;

constexpr const char* kUsage =
    "usage: fxconform [--list-skips] DIR\n"
    "  runs every *.shader_test file in DIR; --list-skips also lists skipped cases\n"
    "  -h, --help   prints this text\n"
    "  --version    prints the version\n";

}  // namespace

int main(int argc, char** argv) {
    bool list_skips = false;
    std::string directory;
    std::string problem;
    const conformance::ToolRequest request = conformance::ReadFlagAndDirectory(
        argc, argv, "--list-skips", &list_skips, &directory, &problem);
    if (request != conformance::ToolRequest::kRun)
        return conformance::AnswerRequest(request, "fxconform", kUsage, problem);

    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() == ".shader_test") files.push_back(entry->path());
    }
    if (error) {
        std::cerr << "fxconform: cannot list " << directory << ": " << error.message() << '\n';
        return kCannotRun;
    }
    if (files.empty()) {
        std::cerr << "fxconform: no .shader_test files in " << directory << '\n';
        return kCannotRun;
    }
    std::sort(files.begin(), files.end());

    const conformance::ShaderCompiler compiler;
    conformance::Tally total;
    for (const std::filesystem::path& file : files) {
        const conformance::FileReport report = conformance::RunTestFile(file, compiler);
        conformance::PrintFileReport(std::cout, report, list_skips);
        std::cout.flush();
        total.Add(report.tally);
    }
    conformance::PrintTotals(std::cout, total);
    return 0;
}
