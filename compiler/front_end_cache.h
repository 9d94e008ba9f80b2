// The preprocessed tokens of the last compile, and the tree parsed and
// analysed from them, for the next compile of the same source: the host
// compiles each entry point of a file in turn, and the text and its #includes
// are the same for all of them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "preprocess/preprocessor.h"
#include "semantic/analyzer.h"
#include "semantic/types.h"
#include "syntax/ast.h"

namespace hlsl {

// The tree of one preprocessed source, analysed as far as no entry point is
// needed. Held by one compile at a time: the entry's analysis marks the tree.
struct AnalysedSource {
    std::shared_ptr<const PreprocessOutput> tokens;  // what the tree was parsed from
    TypeTable types;
    TranslationUnit unit;
    std::unique_ptr<UnitAnalysis> analysis;
    std::vector<Diagnostic> warnings;  // of parsing and analysis; a tree with errors is not kept
};

class FrontEndCache {
public:
    // What Preprocess gives for these inputs, with its messages added to
    // `diagnostics`: the kept run when the main file is the same and every
    // read it made reads the same now, else a new run (kept when it has no
    // error). Safe to call from several threads.
    std::shared_ptr<const PreprocessOutput> Preprocess(const std::string& main_path,
                                                       std::string main_text,
                                                       const FileReader& read,
                                                       Diagnostics* diagnostics);

    // The same with #include opened by `include` and the macros predefined;
    // the kept run holds for the same macros only.
    std::shared_ptr<const PreprocessOutput> Preprocess(
        const std::string& main_path, std::string main_text, const IncludeHandler& include,
        const std::vector<PredefinedMacro>& predefined, Diagnostics* diagnostics);

    // The kept tree when it was made from `tokens` (the very run Preprocess
    // gave), taken out so that no other compile uses it meanwhile; else nullptr.
    std::unique_ptr<AnalysedSource> TakeAnalysed(
        const std::shared_ptr<const PreprocessOutput>& tokens);
    // Keeps `analysed` for the next compile, in place of any other.
    void KeepAnalysed(std::unique_ptr<AnalysedSource> analysed);

private:
    // One #include opened, as the handler answered.
    struct Read {
        std::string including;
        std::string name;
        bool system = false;
        bool ok = false;
        SourceText file;
        std::string problem;
    };
    struct Run {
        std::string main_path;
        std::string main_text;
        std::vector<PredefinedMacro> predefined;
        std::vector<Read> reads;              // in the order made
        std::vector<Diagnostic> diagnostics;  // warnings only
        std::shared_ptr<const PreprocessOutput> output;
    };

    static bool StillHolds(const Run& run, const std::string& main_path,
                           const std::string& main_text, const IncludeHandler& include,
                           const std::vector<PredefinedMacro>& predefined);

    std::mutex mutex_;
    std::shared_ptr<const Run> last_;
    std::unique_ptr<AnalysedSource> analysed_;
};

}  // namespace hlsl
