// One preprocessing run: the stack of open files, their directives, and the
// tokens that reach the output.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "preprocess/conditional_stack.h"
#include "preprocess/expander.h"
#include "preprocess/file_source.h"
#include "preprocess/file_table.h"
#include "preprocess/lexer.h"
#include "preprocess/macro_table.h"
#include "preprocess/preprocessor.h"
#include "preprocess/reporter.h"
#include "preprocess/text_arena.h"
#include "preprocess/token_output.h"

namespace hlsl {

class Driver : private CallDirectives {
public:
    Driver(const IncludeHandler& include, Diagnostics* diagnostics);

    PreprocessOutput Run(const std::string& main_path, std::string main_text,
                         const std::vector<PredefinedMacro>& predefined);

private:
    struct OpenFile {
        OpenFile(std::string path, std::string_view text, uint32_t index, TextArena* arena,
                 Reporter* reporter, CallDirectives* directives)
            : path(std::move(path)),
              lexer(text, index, arena, reporter),
              source(&lexer, directives) {}
        OpenFile(const OpenFile&) = delete;
        OpenFile& operator=(const OpenFile&) = delete;

        std::string path;  // as opened: includes resolve beside it
        Lexer lexer;
        FileSource source;
        ConditionalStack conditionals;
    };

    void Predefine(const std::vector<PredefinedMacro>& predefined);
    void ProcessFiles();
    void CloseFile();
    // A name that may be a macro, expanded into the output.
    void EmitExpanded(OpenFile& file, const PpToken& token);
    // The rest of the directive's line, its line end consumed.
    void ReadLine(OpenFile& file, std::vector<PpToken>* line);
    void SkipLine(OpenFile& file);

    // directives.cpp
    // A directive, then the lexer told whether what follows is skipped.
    void RunDirective(OpenFile& file, const PpToken& hash);
    void DirectiveInCall(const PpToken& hash) override;
    CallDirectives* CallHandler() { return this; }
    void Directive(OpenFile& file, const PpToken& hash);
    bool ConditionalDirective(OpenFile& file, const PpToken& hash, const PpToken& name);
    void If(OpenFile& file, const PpToken& hash, std::string_view directive);
    void Ifdef(OpenFile& file, const PpToken& hash, std::string_view directive);
    void Elif(OpenFile& file, const PpToken& hash);
    void Else(OpenFile& file, const PpToken& hash);
    void Endif(OpenFile& file, const PpToken& hash);
    // An #elif, #else or #endif that fits no open group.
    void IgnoreStray(OpenFile& file, const PpToken& hash, std::string_view what);
    void Define(OpenFile& file, const PpToken& hash);
    void Undef(OpenFile& file, const PpToken& hash);
    void Include(OpenFile& file, const PpToken& hash);
    void OpenInclude(OpenFile& file, const std::string& name, bool system, SourceLocation where);
    void Line(OpenFile& file, const PpToken& hash);
    void Error(OpenFile& file, const PpToken& hash);
    void Pragma(OpenFile& file, const PpToken& hash);
    // line_ macro-expanded into expanded_; false when that went wrong.
    bool ExpandDirectiveLine(bool if_mode);
    // A macro name as #ifdef, #undef want it: null after reporting.
    const PpToken* MacroName(const std::vector<PpToken>& line, const PpToken& hash,
                             std::string_view directive);
    void WarnExtra(const std::vector<PpToken>& line, size_t used, std::string_view directive);

    const IncludeHandler& include_;
    Reporter reporter_;
    std::unique_ptr<TextArena> arena_ = std::make_unique<TextArena>();
    FileTable file_table_;
    MacroTable macros_;
    Expander expander_;
    std::vector<Token> tokens_;
    TokenOutput output_;
    std::vector<std::unique_ptr<OpenFile>> open_;
    std::unordered_set<std::string> once_;  // paths with #pragma once
    size_t includes_ = 0;
    size_t included_bytes_ = 0;
    SourceLocation end_;
    size_t calls_open_ = 0;      // directives being run inside macro calls
    std::vector<PpToken> line_;  // buffers reused by every directive
    std::vector<PpToken> expanded_;
    std::vector<PpToken> emitted_;  // a macro use's expansion, on its way out
};

}  // namespace hlsl
