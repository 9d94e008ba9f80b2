#include "case_runner.h"

#include <cstring>
#include <vector>

#include "probe_check.h"
#include "text_util.h"

namespace conformance {

namespace {

// What registers never written hold: the float with bytes 0x7f7f7f7f.
float UnwrittenRegisterValue() {
    constexpr uint32_t kBits = 0x7f7f7f7f;
    float value;
    std::memcpy(&value, &kBits, sizeof value);
    return value;
}

CaseResult Passed() { return {Outcome::kPassed, {}}; }

CaseResult Failed(std::string detail) { return {Outcome::kFailed, std::move(detail)}; }

std::string AtLine(const Command& command, const std::string& problem) {
    return "line " + std::to_string(command.line) + ": " + problem;
}

}  // namespace

CaseRunner::CaseRunner(RenderSession* session, const ShaderCompiler* compiler,
                       std::string file_stem)
    : session_(session), compiler_(compiler), file_stem_(std::move(file_stem)) {
    registers_.fill(UnwrittenRegisterValue());
}

CaseResult CaseRunner::Run(const ShaderCase& shader_case) {
    if (!shader_case.skip_reason.empty()) return {Outcome::kSkipped, shader_case.skip_reason};
    const std::string name = file_stem_ + "-" + std::to_string(shader_case.line) + ".fx";
    const CompiledShader compiled = compiler_->Compile(name, shader_case.source);
    if (shader_case.must_fail)
        return compiled.ok ? Failed("compiled but expected to fail") : Passed();
    if (!compiled.ok)
        return Failed("compile error: " + (compiled.messages.empty()
                                               ? std::string("(no message)")
                                               : FirstErrorLine(compiled.messages)));
    ComRef<IDirect3DPixelShader9> shader;
    if (const std::string problem = session_->CreateShader(compiled.code, &shader);
        !problem.empty())
        return Failed(problem);
    return RunCommands(shader_case, shader.get());
}

CaseResult CaseRunner::RunCommands(const ShaderCase& shader_case, IDirect3DPixelShader9* shader) {
    if (shader_case.commands.empty()) return Passed();
    std::vector<ComRef<IDirect3DTexture9>> textures;
    std::vector<int> bound_slots;
    std::string problem;
    for (const auto& [slot, data] : shader_case.textures) {
        textures.emplace_back();
        problem = session_->CreateTexture(data, &textures.back());
        if (problem.empty()) problem = session_->BindTexture(slot, textures.back().get());
        if (!problem.empty()) break;
        bound_slots.push_back(slot);
    }
    for (const auto& [slot, sampler] : shader_case.samplers) {
        if (problem.empty()) problem = session_->ApplySampler(slot, sampler);
    }
    for (const Command& command : shader_case.commands) {
        if (!problem.empty()) break;
        problem = Execute(command, shader);
    }
    // The next case binds its own textures; these go with this case.
    for (int slot : bound_slots) session_->BindTexture(slot, nullptr);
    return problem.empty() ? Passed() : Failed(problem);
}

std::string CaseRunner::Execute(const Command& command, IDirect3DPixelShader9* shader) {
    if (const auto* write = std::get_if<UniformWrite>(&command.action)) {
        if (write->first_float + write->values.size() > registers_.size())
            return AtLine(command,
                          "uniform lies beyond c" + std::to_string(kFloatRegisterCount - 1));
        std::copy(write->values.begin(), write->values.end(),
                  registers_.begin() + write->first_float);
        return {};
    }
    if (const auto* clear = std::get_if<ClearTarget>(&command.action)) {
        target_read_back_ = false;
        const std::string problem = session_->Clear(clear->rgba);
        return problem.empty() ? problem : AtLine(command, problem);
    }
    if (std::holds_alternative<DrawQuad>(command.action)) {
        target_read_back_ = false;
        const std::string problem = session_->DrawQuad(shader, registers_);
        return problem.empty() ? problem : AtLine(command, problem);
    }
    const Probe& probe = std::get<Probe>(command.action);
    std::string problem;
    if (!target_read_back_)
        problem = session_->ReadTarget(&target_, &target_width_, &target_height_);
    target_read_back_ = problem.empty();
    if (problem.empty()) problem = CheckProbe(probe, target_, target_width_, target_height_);
    return problem.empty() ? problem : AtLine(command, problem);
}

}  // namespace conformance
