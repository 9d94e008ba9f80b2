#include "syntax/parser_core.h"

#include "syntax/parser.h"

namespace hlsl::syntax {

Parser::Nesting::Nesting(Parser* parser) : parser_(parser) {
    if (++parser_->depth_ > kMaxNestingDepth) {
        parser_->Fail(parser_->Peek().where, "expression or statement nested more than " +
                                                 std::to_string(kMaxNestingDepth) +
                                                 " deep; split it");
    }
}

void Parser::Run(TranslationUnit* unit) {
    if (const auto breach = cursor_.limits().Breach()) {
        diagnostics_->Error(breach->where, breach->text);
        return;
    }
    unit_ = unit;
    try {
        while (!cursor_.AtEnd()) {
            TakePragmas();
            ParseTopLevelItem(false);
        }
        TakePragmas();
    } catch (const Stop&) {
        // The error is reported; the unit keeps the items read before it.
    }
}

void Parser::Fail(SourceLocation where, std::string text) {
    diagnostics_->Error(where, std::move(text));
    throw Stop{};
}

void Parser::FailExpected(std::string_view what) {
    Fail(Peek().where, "syntax error: " + std::string(what) + " expected");
}

void Parser::FailUnexpected() {
    if (cursor_.AtEnd()) Fail(Peek().where, "syntax error: unexpected end of file");
    Fail(Peek().where, "syntax error: unexpected token '" + std::string(Peek().text) + "'");
}

const Token& Parser::ExpectName() {
    const Token& token = Peek();
    if (token.kind != TokenKind::kIdentifier) FailExpected("identifier");
    if (IsReserved(token))
        Fail(token.where, "syntax error: '" + std::string(token.text) + "' is a reserved word");
    Advance();
    return token;
}

void Parser::CheckDeclarable(const Token& name) {
    // Built-in type names live in the outermost scope: only a function's own
    // scopes may hide them, and vector and matrix never. Of the other
    // casings only "String" is kept there.
    const WordInfo* word = WordOf(name);
    if (!word || !(word->exact_builtin || name.text == "String")) return;
    const bool keyword = word->template_form == TemplateForm::kVector ||
                         word->template_form == TemplateForm::kMatrix;
    if (keyword || scopes_.AtGlobalScope()) {
        Fail(name.where, "redefinition of '" + std::string(name.text) + "'");
    }
}

}  // namespace hlsl::syntax
