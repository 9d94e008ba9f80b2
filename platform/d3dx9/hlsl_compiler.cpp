#include "d3dx9/hlsl_compiler.h"

#include <functional>

#include "d3dx9/constant_registers.h"
#include "d3dx9/dx9_semantics_pass.h"
#include "d3dx9/hlsl_front_end.h"
#include "d3dx9/int_matrices.h"
#include "d3dx9/intrinsic_shapes_pass.h"
#include "d3dx9/sampler_registers.h"
#include "d3dx9/shader_translation.h"
#include "d3dx9/source_file.h"
#include "d3dx9/varying_locations.h"
#include "shader_blob.h"

namespace stand_in {

namespace {

bool IsSupportedProfile(const std::string& profile) {
    // The 2.x pixel profiles compile as 3.0: the host only ever asks for ps_3_0.
    return profile == "ps_3_0" || profile == "ps_2_0" || profile == "ps_2_a" ||
           profile == "ps_2_b";
}

void Append(std::vector<Diagnostic>* to, const std::vector<Diagnostic>& more) {
    to->insert(to->end(), more.begin(), more.end());
}

// The profile is checked before the source is read: a wrong profile is the
// first thing to fix.
CompileOutput Compile(const std::string& path, const std::string& entry,
                      const std::string& profile, const std::function<SourceFile()>& read,
                      bool main_is_file) {
    CompileOutput out;
    std::vector<Diagnostic> diagnostics;
    const auto finish = [&]() {
        out.ok = !HasError(diagnostics) && !out.blob.empty();
        if (!out.ok) out.blob.clear();
        out.messages = FormatDiagnostics(diagnostics);
        return out;
    };
    if (!IsSupportedProfile(profile)) {
        diagnostics.push_back(ErrorAt({path, 1, 1}, "profile '" + profile +
                                                        "' is not supported; use ps_3_0"));
        return finish();
    }
    const SourceFile source = read();
    if (!source.ok) {
        diagnostics.push_back(source.problem);
        return finish();
    }
    if (main_is_file) out.inputs.push_back({path, source.text});
    FrontEndOutput front = RunHlslFrontEnd(path, source.text, entry);
    Append(&diagnostics, front.diagnostics);
    if (!front.ok) return finish();
    out.inputs.insert(out.inputs.end(), front.included_files.begin(), front.included_files.end());

    SpirvModule module;
    if (!module.Parse(front.spirv)) {
        diagnostics.push_back(ErrorAt({path, 1, 1}, "the front end produced malformed SPIR-V"));
        return finish();
    }
    Append(&diagnostics, ApplyDx9Semantics(path, &module));
    RewriteIntrinsicShapes(&module);
    ConvertIntegerMatrices(&module);
    ConstantPlacement constants = PlaceConstantRegisters(front.globals, &module);
    Append(&diagnostics, constants.diagnostics);
    Append(&diagnostics, AssignSamplerRegisters(front.samplers, &module));
    Append(&diagnostics, AssignVaryingLocations(path, &module));
    if (HasError(diagnostics)) return finish();

    ShaderBlob blob{constants.bindings, module.Words(), {}};
    std::string translation_error;
    if (!TranslatePixelShader(blob.spirv.data(), blob.spirv.size(), &blob.shader,
                              &translation_error)) {
        diagnostics.push_back(ErrorAt({path, 1, 1}, "code generation failed: " + translation_error));
        return finish();
    }
    out.blob = PackShaderBlob(blob);
    return finish();
}

}  // namespace

CompileOutput CompileHlslFile(const std::string& path, const std::string& entry,
                              const std::string& profile, uint32_t /*flags*/) {
    return Compile(path, entry, profile, [&] { return ReadSourceFile(path); }, true);
}

CompileOutput CompileHlslSource(const std::string& path, std::string text,
                                const std::string& entry, const std::string& profile) {
    return Compile(
        path, entry, profile, [&] { return CheckSourceText(path, std::move(text)); }, false);
}

}  // namespace stand_in
