// Compiles of one main.fx without includes, as the table tests make them: the
// front end's errors as a person reads them, the lowered program, or the whole
// compile.
#pragma once

#include <string>
#include <vector>

#include "compile.h"
#include "diagnostics.h"
#include "ir/ir.h"
#include "lower/lowering.h"
#include "optimize/passes.h"
#include "preprocess/preprocessor.h"
#include "semantic/analyzer.h"
#include "semantic/types.h"
#include "syntax/parser.h"

namespace hlsl::testing {

// A reader for sources that include nothing: every include fails.
inline FileReader NoIncludes() {
    return [](const std::string&, std::string*, std::string* problem) {
        *problem = "no includes here";
        return false;
    };
}

// Each error of the whole front end, parse errors included, formatted as
// "main.fx(LINE,COL): error: ...\n"; none when the source compiles.
inline std::vector<std::string> FrontEndErrors(const std::string& source) {
    Diagnostics diagnostics;
    PreprocessOutput preprocessed = Preprocess("main.fx", source, NoIncludes(), &diagnostics);
    std::vector<std::string> names;
    for (const SourceText& file : preprocessed.files) names.push_back(file.path);
    if (!diagnostics.HasError()) {
        TranslationUnit unit = Parse(preprocessed.tokens, &diagnostics);
        TypeTable types;
        if (!diagnostics.HasError()) Analyze(&unit, "main", &types, &diagnostics);
    }
    std::vector<std::string> errors;
    for (const Diagnostic& diagnostic : diagnostics.list()) {
        if (diagnostic.severity != Diagnostic::Severity::kError) continue;
        Diagnostics one;
        one.Error(diagnostic.where, diagnostic.text);
        errors.push_back(one.Format(names));
    }
    return errors;
}

// The first of FrontEndErrors, or "" when the source compiles.
inline std::string FirstFrontEndError(const std::string& source) {
    const std::vector<std::string> errors = FrontEndErrors(source);
    return errors.empty() ? "" : errors.front();
}

struct Lowered {
    ir::Program program;
    std::string messages;
    bool ok = false;
};

enum class Passes { kLowered, kOptimized };

// `entry` of the source lowered to the IR, and optimized when `passes` asks.
inline Lowered LowerSource(const std::string& source, const std::string& entry = "main",
                           Passes passes = Passes::kLowered) {
    Lowered lowered;
    Diagnostics diagnostics;
    PreprocessOutput preprocessed = Preprocess("main.fx", source, NoIncludes(), &diagnostics);
    TranslationUnit unit = Parse(preprocessed.tokens, &diagnostics);
    TypeTable types;
    if (!diagnostics.HasError()) {
        const AnalyzedShader shader = Analyze(&unit, entry, &types, &diagnostics);
        if (!diagnostics.HasError()) lowered.program = Lower(shader, &types, &diagnostics);
        if (!diagnostics.HasError() && passes == Passes::kOptimized)
            optimize::RunPasses(&lowered.program, &diagnostics);
    }
    lowered.ok = !diagnostics.HasError();
    lowered.messages = diagnostics.Format({"main.fx"});
    return lowered;
}

// The whole compile of main, to GLSL.
inline CompileResult CompileMain(const std::string& source) {
    CompileOptions options;
    options.entry = "main";
    return Compile("main.fx", source, options, NoIncludes());
}

}  // namespace hlsl::testing
