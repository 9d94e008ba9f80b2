// Runs the cases of one file against one render session: compile, bind the
// resources, then the commands in order, stopping at the first difference.
#pragma once

#include <string>
#include <vector>

#include "render_session.h"
#include "shader_compiler.h"
#include "test_file.h"

namespace conformance {

enum class Outcome { kPassed, kFailed, kSkipped };

struct CaseResult {
    Outcome outcome = Outcome::kFailed;
    std::string detail;  // the first difference, or why the case was skipped
};

class CaseRunner {
public:
    // `file_stem` names the shader files, so compile messages say which file.
    CaseRunner(RenderSession* session, const ShaderCompiler* compiler, std::string file_stem);

    CaseResult Run(const ShaderCase& shader_case);

private:
    CaseResult RunCommands(const ShaderCase& shader_case, IDirect3DPixelShader9* shader);
    std::string Execute(const Command& command, IDirect3DPixelShader9* shader);

    RenderSession* session_;
    const ShaderCompiler* compiler_;
    std::string file_stem_;
    // Uniforms written by one case stay for the later ones, as they do in the
    // suite's own runner.
    FloatRegisters registers_;
    // The target as last read back; probes in a row share one read.
    std::vector<float> target_;
    int target_width_ = 0, target_height_ = 0;
    bool target_read_back_ = false;
};

}  // namespace conformance
