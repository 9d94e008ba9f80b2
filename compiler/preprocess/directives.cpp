// The directives of a Driver run, each on the line that follows its name.
#include <string>

#include "preprocess/bounds.h"
#include "preprocess/driver.h"
#include "preprocess/if_expression.h"
#include "preprocess/macro_definition.h"

namespace hlsl {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The text of a "..." token: quotes gone, \\ and \" read as one character.
std::string StringContents(std::string_view literal) {
    std::string out;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == '\\' && i + 2 < literal.size()) ++i;
        out += literal[i];
    }
    return out;
}

}  // namespace

void Driver::RunDirective(OpenFile& file, const PpToken& hash) {
    Directive(file, hash);
    if (!open_.empty()) file.lexer.set_quiet(!file.conditionals.active());
}

// Windows runs a directive inside a call's arguments as anywhere else; lines
// it leads to skip are skipped here, so the call reads on at live text.
void Driver::DirectiveInCall(const PpToken& hash) {
    OpenFile& file = *open_.back();  // no #include opens a file inside a call
    ++calls_open_;
    macros_.set_keep_replaced(true);
    RunDirective(file, hash);
    PpToken token;
    while (!file.conditionals.active() && !reporter_.stopped()) {
        file.source.NextRaw(&token);
        if (token.kind == PpKind::kEof) {
            file.source.Unget(token);
            break;
        }
        if ((token.flags & kAtLineStart) && token.Is("#")) {
            RunDirective(file, token);
        } else if (token.kind != PpKind::kNewline) {
            SkipLine(file);
        }
    }
    macros_.set_keep_replaced(--calls_open_ > 0);
}

void Driver::Directive(OpenFile& file, const PpToken& hash) {
    PpToken name;
    file.source.NextRaw(&name);
    if (name.IsEnd()) {  // a lone '#' is allowed
        if (name.kind == PpKind::kEof) file.source.Unget(name);
        return;
    }
    if (name.kind == PpKind::kIdentifier && ConditionalDirective(file, hash, name)) return;
    if (!file.conditionals.active()) {
        SkipLine(file);
        return;
    }
    std::string_view word = name.kind == PpKind::kIdentifier ? name.text : std::string_view{};
    if (word == "define") {
        Define(file, hash);
    } else if (word == "undef") {
        Undef(file, hash);
    } else if (word == "include") {
        Include(file, hash);
    } else if (word == "line") {
        Line(file, hash);
    } else if (word == "error") {
        Error(file, hash);
    } else if (word == "pragma") {
        Pragma(file, hash);
    } else {
        reporter_.Error(name.where,
                        "unknown preprocessor directive '#" + std::string(name.text) + "'");
        SkipLine(file);
    }
}

bool Driver::ConditionalDirective(OpenFile& file, const PpToken& hash, const PpToken& name) {
    std::string_view word = name.text;
    if (word == "if") {
        If(file, hash, "#if");
    } else if (word == "ifdef" || word == "ifndef") {
        Ifdef(file, hash, word == "ifdef" ? "#ifdef" : "#ifndef");
    } else if (word == "elif") {
        Elif(file, hash);
    } else if (word == "else") {
        Else(file, hash);
    } else if (word == "endif") {
        Endif(file, hash);
    } else {
        return false;
    }
    return true;
}

void Driver::If(OpenFile& file, const PpToken& hash, std::string_view directive) {
    if (!file.conditionals.active()) {
        SkipLine(file);
        file.conditionals.Open(hash.where, directive, false);
        return;
    }
    ReadLine(file, &line_);
    bool value = false;
    if (ExpandDirectiveLine(true)) {
        EvaluateCondition(expanded_, hash.where, directive, macros_, &reporter_, &value);
    }
    file.conditionals.Open(hash.where, directive, value);
}

void Driver::Ifdef(OpenFile& file, const PpToken& hash, std::string_view directive) {
    if (!file.conditionals.active()) {
        SkipLine(file);
        file.conditionals.Open(hash.where, directive, false);
        return;
    }
    ReadLine(file, &line_);
    const PpToken* name = MacroName(line_, hash, directive);
    bool defined = name != nullptr && macros_.Find(name->text) != nullptr;
    if (name != nullptr) WarnExtra(line_, 1, directive);
    file.conditionals.Open(hash.where, directive,
                           name != nullptr && defined == (directive == "#ifdef"));
}

void Driver::Elif(OpenFile& file, const PpToken& hash) {
    ConditionalStack& conditionals = file.conditionals;
    if (conditionals.empty() || conditionals.top().in_else) {
        IgnoreStray(file, hash, conditionals.empty() ? "#elif without #if" : "#elif after #else");
        return;
    }
    if (!conditionals.BranchCanBeTaken()) {
        file.lexer.set_quiet(true);
        SkipLine(file);
        conditionals.Branch(false);
        return;
    }
    file.lexer.set_quiet(false);
    ReadLine(file, &line_);
    bool value = false;
    if (ExpandDirectiveLine(true)) {
        EvaluateCondition(expanded_, hash.where, "#elif", macros_, &reporter_, &value);
    }
    conditionals.Branch(value);
}

void Driver::Else(OpenFile& file, const PpToken& hash) {
    ConditionalStack& conditionals = file.conditionals;
    if (conditionals.empty() || conditionals.top().in_else) {
        IgnoreStray(file, hash, conditionals.empty() ? "#else without #if" : "#else after #else");
        return;
    }
    bool dead = conditionals.top().dead;
    ReadLine(file, &line_);
    if (!dead) WarnExtra(line_, 0, "#else");
    conditionals.top().in_else = true;
    conditionals.Branch(true);
}

void Driver::Endif(OpenFile& file, const PpToken& hash) {
    ConditionalStack& conditionals = file.conditionals;
    if (conditionals.empty()) {
        IgnoreStray(file, hash, "#endif without #if");
        return;
    }
    bool dead = conditionals.top().dead;
    ReadLine(file, &line_);
    if (!dead) WarnExtra(line_, 0, "#endif");
    conditionals.Close();
}

// Windows lets these through and leaves the groups as they were.
void Driver::IgnoreStray(OpenFile& file, const PpToken& hash, std::string_view what) {
    reporter_.Warning(hash.where, std::string(what) + " ignored");
    SkipLine(file);
}

bool Driver::ExpandDirectiveLine(bool if_mode) {
    size_t errors = reporter_.errors();
    expanded_.clear();
    expander_.ExpandLine(line_, if_mode, &expanded_);
    return reporter_.errors() == errors && !reporter_.stopped();
}

const PpToken* Driver::MacroName(const std::vector<PpToken>& line, const PpToken& hash,
                                 std::string_view directive) {
    if (line.empty()) {
        reporter_.Error(hash.where, "macro name missing in " + std::string(directive));
        return nullptr;
    }
    if (line[0].kind != PpKind::kIdentifier) {
        reporter_.Error(line[0].where, "macro name must be an identifier");
        return nullptr;
    }
    return &line[0];
}

void Driver::WarnExtra(const std::vector<PpToken>& line, size_t used, std::string_view directive) {
    if (line.size() > used) {
        reporter_.Warning(line[used].where,
                          "extra tokens after " + std::string(directive) + " ignored");
    }
}

void Driver::Define(OpenFile& file, const PpToken& hash) {
    ReadLine(file, &line_);
    Macro macro;
    if (!ParseMacroDefinition(line_, hash.where, &reporter_, &macro)) return;
    const Macro* old = macros_.Find(macro.name);
    // Windows lets __LINE__ and __FILE__ be redefined like any other macro.
    if (old != nullptr && old->builtin != Macro::Builtin::kNone) {
        reporter_.Warning(macro.where, "built-in macro " + Quoted(macro.name) + " redefined");
    } else if (old != nullptr && !SameDefinition(*old, macro)) {
        reporter_.Warning(macro.where, "macro " + Quoted(macro.name) + " redefined");
    }
    macros_.Define(std::move(macro));
}

void Driver::Undef(OpenFile& file, const PpToken& hash) {
    ReadLine(file, &line_);
    const PpToken* name = MacroName(line_, hash, "#undef");
    if (name == nullptr) return;
    WarnExtra(line_, 1, "#undef");
    const Macro* old = macros_.Find(name->text);
    if (old != nullptr && old->builtin != Macro::Builtin::kNone) {
        reporter_.Warning(name->where, "built-in macro " + Quoted(name->text) + " undefined");
    }
    macros_.Undefine(name->text);
}

void Driver::Include(OpenFile& file, const PpToken& hash) {
    if (calls_open_ > 0) {
        reporter_.Error(hash.where, "#include inside the arguments of a macro call");
        SkipLine(file);
        return;
    }
    PpToken header;
    if (file.lexer.NextHeaderName(&header)) {
        ReadLine(file, &line_);
        WarnExtra(line_, 0, "#include");
        OpenInclude(file, std::string(header.text.substr(1, header.text.size() - 2)),
                    header.text[0] == '<', hash.where);
        return;
    }
    // #include MACRO: the expansion must spell "file" or <file>.
    ReadLine(file, &line_);
    if (!ExpandDirectiveLine(false)) return;
    if (!expanded_.empty() && expanded_[0].kind == PpKind::kString) {
        WarnExtra(expanded_, 1, "#include");
        std::string_view text = expanded_[0].text;
        OpenInclude(file, std::string(text.substr(1, text.size() - 2)), false, hash.where);
        return;
    }
    if (!expanded_.empty() && expanded_[0].Is("<")) {
        std::string name;
        for (size_t i = 1; i < expanded_.size(); ++i) {
            if (expanded_[i].Is(">")) {
                WarnExtra(expanded_, i + 1, "#include");
                OpenInclude(file, name, true, hash.where);
                return;
            }
            if (i > 1 && (expanded_[i].flags & kSpaceBefore)) name += ' ';
            name += expanded_[i].text;
        }
    }
    reporter_.Error(expanded_.empty() ? hash.where : expanded_[0].where,
                    "#include expects \"file\" or <file>");
}

void Driver::OpenInclude(OpenFile& file, const std::string& name, bool system,
                         SourceLocation where) {
    if (name.empty()) {
        reporter_.Error(where, "empty file name in #include");
        return;
    }
    if (open_.size() > preprocess::kMaxIncludeDepth) {
        reporter_.Fatal(where, "#include nested too deeply (more than " +
                                   std::to_string(preprocess::kMaxIncludeDepth) + " levels) at " +
                                   Quoted(name));
        return;
    }
    if (++includes_ > preprocess::kMaxIncludes) {
        reporter_.Fatal(where, "too many #include directives (more than " +
                                   std::to_string(preprocess::kMaxIncludes) + ")");
        return;
    }
    SourceText opened;
    std::string problem;
    if (!include_ || !include_({file.path, name, system}, &opened, &problem)) {
        reporter_.Error(where, "cannot open include file " + Quoted(name) + ": " +
                                   (problem.empty() ? "cannot be read" : problem));
        return;
    }
    if (once_.count(opened.path) > 0) return;
    included_bytes_ += opened.text.size();
    if (included_bytes_ > preprocess::kMaxSourceBytes) {
        reporter_.Fatal(where, "too much source included");
        return;
    }
    uint32_t index = file_table_.Intern(opened.path);
    std::string_view kept = file_table_.Keep(index, std::move(opened.text));
    open_.push_back(std::make_unique<OpenFile>(std::move(opened.path), kept, index, arena_.get(),
                                               &reporter_, CallHandler()));
}

void Driver::Line(OpenFile& file, const PpToken& hash) {
    ReadLine(file, &line_);
    if (!ExpandDirectiveLine(false)) return;
    if (expanded_.empty() || expanded_[0].kind != PpKind::kNumber ||
        expanded_[0].text.find_first_not_of("0123456789") != std::string_view::npos) {
        reporter_.Error(expanded_.empty() ? hash.where : expanded_[0].where,
                        "#line expects a line number");
        return;
    }
    uint64_t number = 0;
    for (char c : expanded_[0].text) {
        number = number * 10 + static_cast<uint64_t>(c - '0');
        if (number > 2147483647) break;
    }
    if (number == 0 || number > 2147483647) {
        reporter_.Error(expanded_[0].where, "#line number out of range");
        return;
    }
    uint32_t index = file.lexer.Here().file;
    size_t used = 1;
    if (expanded_.size() > 1) {
        if (expanded_[1].kind != PpKind::kString) {
            reporter_.Error(expanded_[1].where, "#line expects a file name in quotes");
            return;
        }
        index = file_table_.Intern(StringContents(expanded_[1].text));
        used = 2;
    }
    WarnExtra(expanded_, used, "#line");
    file.lexer.MapLines(static_cast<uint32_t>(number), index);
}

void Driver::Error(OpenFile& file, const PpToken& hash) {
    std::string text = file.lexer.RestOfLine();
    SkipLine(file);
    reporter_.Error(hash.where, text.empty() ? "#error" : "#error: " + text);
}

void Driver::Pragma(OpenFile& file, const PpToken& hash) {
    ReadLine(file, &line_);
    std::string_view word =
        !line_.empty() && line_[0].kind == PpKind::kIdentifier ? line_[0].text : std::string_view{};
    if (word == "once") {
        once_.insert(file.path);
        return;
    }
    if (word == "warning" || word == "def") return;  // about another compiler's warnings
    if (word != "pack_matrix" && word != "message") {
        reporter_.Warning(line_.empty() ? hash.where : line_[0].where, "unknown pragma ignored");
        return;
    }
    // Taken as written: for ps_2_0..ps_3_0 Windows expands no macro in a pragma.
    SourceLocation name = line_[0].where;
    line_.erase(line_.begin());
    const std::vector<PpToken>& a = line_;
    if (word == "message") {
        size_t i = !a.empty() && a[0].Is("(") ? 1 : 0;
        if (i < a.size() && a[i].kind == PpKind::kString) {
            reporter_.Warning(hash.where, "#pragma message: " + StringContents(a[i].text));
        } else {
            reporter_.Warning(name, "#pragma message expects a \"string\"; ignored");
        }
        return;
    }
    if (a.size() == 3 && a[0].Is("(") && a[2].Is(")") &&
        (a[1].text == "row_major" || a[1].text == "column_major")) {
        output_.EmitPackMatrix(a[1].text, hash.where);
        return;
    }
    reporter_.Warning(name, "#pragma pack_matrix expects (row_major) or (column_major); ignored");
}

}  // namespace hlsl
