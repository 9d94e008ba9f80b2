#include "file_runner.h"

#include <exception>
#include <fstream>
#include <sstream>

#include "case_runner.h"
#include "render_session.h"
#include "test_file_parser.h"

namespace conformance {

namespace {

std::string ReadWhole(const std::filesystem::path& path, bool* ok) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    *ok = static_cast<bool>(file);
    return text.str();
}

// A case that throws fails alone; the rest of the file still runs.
CaseResult RunGuarded(CaseRunner* runner, const ShaderCase& shader_case) {
    try {
        return runner->Run(shader_case);
    } catch (const std::exception& error) {
        return {Outcome::kFailed, std::string("runner error: ") + error.what()};
    } catch (...) {
        return {Outcome::kFailed, "runner error: unknown exception"};
    }
}

void RunCases(const TestFile& file, const std::string& stem, const ShaderCompiler& compiler,
              FileReport* report) {
    std::string problem;
    const std::unique_ptr<RenderSession> session = RenderSession::Open(&problem);
    if (!session) {
        for (const ShaderCase& shader_case : file.cases) {
            if (shader_case.skip_reason.empty())
                report->Add(shader_case.line, {Outcome::kFailed, "no device: " + problem});
            else
                report->Add(shader_case.line, {Outcome::kSkipped, shader_case.skip_reason});
        }
        return;
    }
    CaseRunner runner(session.get(), &compiler, stem);
    for (const ShaderCase& shader_case : file.cases)
        report->Add(shader_case.line, RunGuarded(&runner, shader_case));
}

}  // namespace

FileReport RunTestFile(const std::filesystem::path& path, const ShaderCompiler& compiler) {
    FileReport report;
    const std::string stem = path.stem().string();
    report.name = stem;
    bool read = false;
    const std::string text = ReadWhole(path, &read);
    if (!read) {
        report.Add(0, {Outcome::kFailed, "cannot read " + path.string()});
        return report;
    }
    try {
        RunCases(ParseTestFile(text), stem, compiler, &report);
    } catch (const std::exception& error) {
        report.Add(0, {Outcome::kFailed, std::string("runner error: ") + error.what()});
    } catch (...) {
        report.Add(0, {Outcome::kFailed, "runner error: unknown exception"});
    }
    return report;
}

}  // namespace conformance
