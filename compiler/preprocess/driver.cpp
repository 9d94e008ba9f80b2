#include "preprocess/driver.h"

#include "preprocess/macro_definition.h"

namespace hlsl {

Driver::Driver(const IncludeHandler& include, Diagnostics* diagnostics)
    : include_(include),
      reporter_(diagnostics),
      file_table_(arena_.get()),
      expander_(&macros_, arena_.get(), &reporter_, &file_table_.names()),
      output_(&tokens_, &reporter_) {}

PreprocessOutput Driver::Run(const std::string& main_path, std::string main_text,
                             const std::vector<PredefinedMacro>& predefined) {
    uint32_t index = file_table_.Intern(main_path);
    tokens_.reserve(std::min<size_t>(main_text.size() / 3 + 16, 1 << 20));
    std::string_view text = file_table_.Keep(index, std::move(main_text));
    Predefine(predefined);
    open_.push_back(std::make_unique<OpenFile>(main_path, text, index, arena_.get(), &reporter_,
                                               CallHandler()));
    ProcessFiles();
    open_.clear();
    output_.Finish(end_);
    PreprocessOutput out;
    out.tokens = std::move(tokens_);
    out.files = file_table_.Release();
    out.texts = std::move(arena_);
    return out;
}

void Driver::Predefine(const std::vector<PredefinedMacro>& predefined) {
    for (const PredefinedMacro& define : predefined) {
        if (define.name.empty()) {
            reporter_.Error({0, 1, 1}, "predefined macro without a name");
            continue;
        }
        std::string_view text = arena_->Keep(define.name + ' ' + define.value);
        Lexer lexer(text, 0, arena_.get(), &reporter_);
        std::vector<PpToken> line;
        PpToken token;
        for (lexer.Next(&token); token.kind != PpKind::kEof; lexer.Next(&token)) {
            token.where = {0, 1, 1};  // it is written nowhere in the shader
            if (token.kind != PpKind::kNewline) line.push_back(token);
        }
        Macro macro;
        if (ParseMacroDefinition(line, {0, 1, 1}, &reporter_, &macro) &&
            macros_.Find(macro.name) == nullptr) {
            macros_.Define(std::move(macro));
        }
    }
}

void Driver::ProcessFiles() {
    PpToken token;
    while (!open_.empty() && !reporter_.stopped()) {
        OpenFile& file = *open_.back();
        file.source.NextRaw(&token);
        if (token.kind == PpKind::kEof) {
            if (open_.size() == 1) end_ = token.where;
            CloseFile();
        } else if (token.kind == PpKind::kNewline) {
            continue;
        } else if ((token.flags & kAtLineStart) && token.Is("#")) {
            RunDirective(file, token);
        } else if (!file.conditionals.active()) {
            SkipLine(file);
        } else if (token.kind == PpKind::kIdentifier && macros_.MaybeDefined(token.text)) {
            EmitExpanded(file, token);
        } else {
            output_.Emit(token);
        }
    }
    if (reporter_.stopped() && !open_.empty()) end_ = open_.front()->lexer.Here();
}

void Driver::CloseFile() {
    OpenFile& file = *open_.back();
    // Windows closes them at the end of the file.
    for (const ConditionalStack::Group& group : file.conditionals.groups()) {
        reporter_.Warning(group.where, "unterminated " + std::string(group.directive) +
                                           " closed at the end of the file");
    }
    open_.pop_back();
}

void Driver::EmitExpanded(OpenFile& file, const PpToken& token) {
    emitted_.clear();
    expander_.Expand(token, &file.source, &emitted_);
    for (const PpToken& t : emitted_) output_.Emit(t);
}

void Driver::ReadLine(OpenFile& file, std::vector<PpToken>* line) {
    line->clear();
    PpToken token;
    for (file.source.NextRaw(&token); !token.IsEnd(); file.source.NextRaw(&token)) {
        line->push_back(token);
    }
    if (token.kind == PpKind::kEof) file.source.Unget(token);
}

void Driver::SkipLine(OpenFile& file) {
    PpToken token;
    do {
        file.source.NextRaw(&token);
    } while (!token.IsEnd());
    if (token.kind == PpKind::kEof) file.source.Unget(token);
}

}  // namespace hlsl
