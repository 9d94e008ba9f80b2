#include "compile.h"

#include <memory>
#include <utility>

#include "emit/glsl_emitter.h"
#include "lower/lowering.h"
#include "optimize/passes.h"
#include "semantic/analyzer.h"
#include "syntax/parser.h"

namespace hlsl {

namespace {

std::vector<std::string> FileNames(const std::vector<SourceText>& files) {
    std::vector<std::string> names;
    for (const SourceText& file : files) names.push_back(file.path);
    return names;
}

}  // namespace

bool IsSupportedProfile(const std::string& profile) {
    // The 2.x pixel profiles compile as 3.0: the host only ever asks for ps_3_0.
    return profile == "ps_3_0" || profile == "ps_2_0" || profile == "ps_2_a" || profile == "ps_2_b";
}

CompileResult Compile(const std::string& main_path, std::string main_text,
                      const CompileOptions& options, const FileReader& read,
                      FrontEndCache* front_end) {
    return Compile(main_path, std::move(main_text), options, IncludeBeside(read), front_end);
}

CompileResult Compile(const std::string& main_path, std::string main_text,
                      const CompileOptions& options, const IncludeHandler& include,
                      FrontEndCache* front_end) {
    CompileResult result;
    Diagnostics diagnostics;
    const auto finish = [&](const std::vector<SourceText>& files) {
        result.ok = !diagnostics.HasError();
        if (!result.ok) result.shader = {};
        result.messages = diagnostics.Format(FileNames(files));
        return std::move(result);  // the stages are done with it: no copy of the GLSL
    };
    if (!IsSupportedProfile(options.profile)) {
        diagnostics.Error({}, "profile '" + options.profile + "' is not supported; use ps_3_0");
        return finish({{main_path, ""}});
    }

    // The stages, in order; each stops the compile on an error.
    const std::shared_ptr<const PreprocessOutput> preprocessed =
        front_end ? front_end->Preprocess(main_path, std::move(main_text), include, options.defines,
                                          &diagnostics)
                  : std::make_shared<const PreprocessOutput>(Preprocess(
                        main_path, std::move(main_text), include, options.defines, &diagnostics));
    result.files = preprocessed->files;
    if (diagnostics.HasError()) return finish(result.files);

    std::unique_ptr<AnalysedSource> source =
        front_end ? front_end->TakeAnalysed(preprocessed) : nullptr;
    if (source) {
        for (const Diagnostic& warning : source->warnings)
            diagnostics.Warning(warning.where, warning.text);
    } else {
        source = std::make_unique<AnalysedSource>();
        source->tokens = preprocessed;
        const size_t before = diagnostics.list().size();
        source->unit = Parse(preprocessed->tokens, &diagnostics);
        if (diagnostics.HasError()) return finish(result.files);
        source->analysis =
            std::make_unique<UnitAnalysis>(&source->unit, &source->types, &diagnostics);
        source->warnings.assign(diagnostics.list().begin() + before, diagnostics.list().end());
    }
    const bool source_analysed = !diagnostics.HasError();
    const AnalyzedShader analyzed = source->analysis->ForEntry(options.entry, &diagnostics);
    ir::Program program;
    if (!diagnostics.HasError()) program = Lower(analyzed, &source->types, &diagnostics);
    // Lowering is the last stage that reads the tree: the next entry may have it.
    if (front_end && source_analysed && source->analysis->ServesAnotherEntry())
        front_end->KeepAnalysed(std::move(source));
    if (diagnostics.HasError()) return finish(result.files);

    optimize::RunPasses(&program, &diagnostics, options.after_pass);
    if (diagnostics.HasError()) return finish(result.files);

    result.shader = EmitGlsl(program);
    return finish(result.files);
}

}  // namespace hlsl
