// Types as written: modifiers, built-in and declared type names,
// vector<T, N> and its kin, and struct definitions.
#include "syntax/parser_core.h"

namespace hlsl::syntax {

namespace {

// The lowest precedence a template size may use: `>` closes the list.
constexpr int kTemplateSizePrecedence = 8;

}  // namespace

Parser::TypeName Parser::LookUpType(const Token& token) const {
    if (token.kind != TokenKind::kIdentifier) return {};
    switch (scopes_.Lookup(token.text)) {
        case NameScopes::Meaning::kType: return {true, false, token.text};
        case NameScopes::Meaning::kValue: return {};
        case NameScopes::Meaning::kUnknown: break;
    }
    const WordInfo* word = WordOf(token);
    if (!word || word->builtin_type.empty()) return {};
    return {true, true, word->builtin_type};
}

bool Parser::IsModifierHere(size_t ahead) const {
    const Token& token = cursor_.PeekAhead(ahead);
    const WordInfo* word = WordOf(token);
    if (!word || word->modifier_bits == 0) return false;
    // `sample` and its kind are names too, unless a type or modifier follows;
    // a typedef of that name is the type unless one does (`precise main()`).
    if (!word->soft_modifier) return true;
    const Token& next = cursor_.PeekAhead(ahead + 1);
    if (next.kind != TokenKind::kIdentifier) return false;
    if (scopes_.Lookup(token.text) != NameScopes::Meaning::kType) return true;
    return IsTypeName(next) || IsModifierHere(ahead + 1) ||
           cursor_.KeywordOf(next) == Keyword::kStruct;
}

bool Parser::AtTypeStart() const {
    return IsModifierHere(0) || cursor_.IsWord(Keyword::kStruct) || IsTypeName(Peek());
}

TypeSyntax Parser::ParseTypeSyntax(bool allow_struct_definition) {
    TypeSyntax type;
    type.where = Peek().where;
    ParseModifiers(&type);
    type.name_where = Peek().where;
    if (cursor_.IsWord(Keyword::kStruct)) {
        ParseStructType(allow_struct_definition, &type);
        return type;
    }
    const Token& token = Peek();
    const TypeName name = LookUpType(token);
    if (!name.is_type) {
        if (token.kind == TokenKind::kIdentifier && !IsReserved(token)) {
            Fail(token.where, "unknown type '" + std::string(token.text) + "'");
        }
        FailExpected("type");
    }
    type.name = name.spelling;
    type.is_builtin = name.is_builtin;
    Advance();
    // Only the exact spelling takes arguments: Vector<float, 2> is no type.
    const WordInfo* word = WordOf(token);
    const TemplateForm form = name.is_builtin && word ? word->template_form : TemplateForm::kNone;
    if (form != TemplateForm::kNone && cursor_.Is("<")) ParseTemplateArguments(form, &type);
    return type;
}

void Parser::ParseModifiers(TypeSyntax* type) {
    while (IsModifierHere(0)) {
        const uint32_t bits = WordOf(Peek())->modifier_bits;
        if ((type->modifiers & bits) && !type->repeated_modifiers)
            type->repeated_where = Peek().where;
        type->repeated_modifiers |= type->modifiers & bits;
        type->modifiers |= bits;
        Advance();
    }
}

void Parser::ParseTemplateArguments(TemplateForm form, TypeSyntax* type) {
    const Nesting nesting(this);
    Expect("<");
    type->template_type = Keep(ParseTypeSyntax(false));
    const size_t required = form == TemplateForm::kVector   ? 1
                            : form == TemplateForm::kMatrix ? 2
                                                            : 0;
    for (size_t i = 0; i < required; ++i) {
        Expect(",");
        type->template_sizes.push_back(ParseBinary(kTemplateSizePrecedence));
    }
    if (form == TemplateForm::kObject) {
        while (cursor_.Accept(","))
            type->template_sizes.push_back(ParseBinary(kTemplateSizePrecedence));
    }
    Expect(">");
}

void Parser::ParseStructType(bool allow_definition, TypeSyntax* type) {
    const SourceLocation keyword = Peek().where;
    Advance();
    const Token* name = nullptr;
    if (Peek().kind == TokenKind::kIdentifier && !IsReserved(Peek())) {
        name = &Peek();
        Advance();
    }
    if (cursor_.Is("{") || cursor_.Is(":")) {
        if (!allow_definition) FailUnexpected();
        type->inline_struct = ParseStructBody(name, keyword);
        return;
    }
    if (!name) FailExpected("identifier");
    type->name = name->text;
    type->written_with_struct = true;
}

StructDecl* Parser::ParseStructBody(const Token* name, SourceLocation keyword) {
    const Nesting nesting(this);
    auto decl = Make<StructDecl>();
    decl->where = name ? name->where : keyword;
    if (name) {
        CheckDeclarable(*name);
        decl->name = name->text;
    }
    if (cursor_.Accept(":")) decl->base_name = ExpectName().text;
    Expect("{");
    while (!cursor_.Is("}")) {
        if (cursor_.AtEnd()) FailExpected("}");
        ParseFieldDeclaration(decl.get());
    }
    Advance();
    if (name) scopes_.DeclareType(name->text);
    unit_->structs.push_back(std::move(decl));
    return unit_->structs.back().get();
}

void Parser::RequireStructName(const TypeSyntax& type) {
    if (type.inline_struct->name.empty())
        Fail(type.name_where, "a struct without a name or a variable declares nothing");
}

void Parser::ParseFieldDeclaration(StructDecl* decl) {
    if (cursor_.Accept(";")) return;
    TypeSyntax type = ParseTypeSyntax(true);
    // A struct defined among the fields without a field of its type.
    if (type.inline_struct && cursor_.Is(";")) {
        RequireStructName(type);
        Advance();
        return;
    }
    ParseDeclaratorList(std::move(type), DeclaratorPlace::kField, &decl->fields);
    Expect(";");
}

}  // namespace hlsl::syntax
