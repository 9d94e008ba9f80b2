// Top-level items and the parts of declarations: declarators with their
// semantics, registers and annotations; functions; typedefs; cbuffers; and
// the technique and fxgroup blocks that are read past.
#include <cmath>
#include <optional>

#include "syntax/ast_clone.h"
#include "syntax/literal_arithmetic.h"
#include "syntax/parser_core.h"

namespace hlsl::syntax {

namespace {

bool IsTechniqueKeyword(std::string_view word) {
    return EqualsIgnoringCase(word, "technique") || EqualsIgnoringCase(word, "technique9") ||
           EqualsIgnoringCase(word, "technique10") || EqualsIgnoringCase(word, "technique11");
}

// Decimal digits only, as register numbers are written.
bool ReadDecimal(std::string_view digits, uint32_t* value) {
    // Nine digits reach at most 999999999, which fits in 32 bits, so the loop cannot overflow. A
    // tenth digit is refused even where the value would fit. The value is written only on success.
    if (digits.empty() || digits.size() > 9) return false;
    uint32_t result = 0;
    // Does not check the characters: ReadRegisterName passes only a run it has already tested with
    // IsDigit.
    for (char c : digits) result = result * 10 + static_cast<uint32_t>(c - '0');
    *value = result;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "c4" as a register class and index: "c" is c0, and what follows the
// number is ignored ("c1abc" is c1); false when a letter follows the class.
bool ReadRegisterName(std::string_view text, RegisterBinding* binding) {
    if (text.empty()) return false;
    const char letter = text[0];
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return false;
    size_t digits = 1;
    while (digits < text.size() && IsDigit(text[digits])) ++digits;
    // With digits still at 1 no number was read, so "cx" fails here, while "c" alone passes
    // because its length is also 1.
    if (digits < text.size() && digits == 1) return false;
    binding->index = 0;
    // For "c12" digits ends at 3 and the two characters from position 1 give 12. A lone letter
    // skips the read and keeps index 0.
    if (digits > 1 && !ReadDecimal(text.substr(1, digits - 1), &binding->index)) return false;
    // Setting this bit turns an ASCII capital into its small letter and leaves a small one alone:
    // 'C' is 0x43 and becomes 0x63, 'c'.
    binding->register_class = static_cast<char>(letter | 0x20);
    return true;
}

// Far beyond any register file, and small enough to add without overflow.
constexpr double kMaxRegisterOffset = 65535;

TopLevel MakeItem(TopLevel::Kind kind, SourceLocation where) {
    // The braces clear the fields that the given kind does not use.
    TopLevel item{};
    item.kind = kind;
    item.where = where;
    return item;
}

}  // namespace

void Parser::TakePragmas() {
    for (const Token* pragma : cursor_.TakePragmas()) {
        TopLevel item = MakeItem(TopLevel::Kind::kPackMatrix, pragma->where);
        item.pack_row_major = pragma->text == "row_major";
        unit_->items.push_back(std::move(item));
    }
}

void Parser::ParseTopLevelItem(bool in_buffer) {
    const Token& token = Peek();
    if (cursor_.Accept(";")) return;
    // Inside a buffer these words get no special treatment, so techniques and nested buffers are
    // not recognized there and the text is read as a declaration.
    if (token.kind == TokenKind::kIdentifier && !in_buffer) {
        if (IsTechniqueKeyword(token.text)) return ParseTechnique();
        if (EqualsIgnoringCase(token.text, "fxgroup")) return SkipFxGroup();
        const auto is_buffer = [&](const Token& word) {
            const Keyword keyword = cursor_.KeywordOf(word);
            return keyword == Keyword::kCbuffer || keyword == Keyword::kTbuffer;
        };
        // 'single' marks a buffer shared between effects; it means nothing here. It is
        // no keyword: without a buffer after it, or once a typedef names it, it is a name.
        const bool single =
            token.text == "single" && !IsTypeName(token) && is_buffer(cursor_.PeekAhead(1));
        if (single) Advance();
        if (is_buffer(Peek())) return ParseBuffer();
    }
    if (cursor_.IsWord(Keyword::kTypedef)) {
        // `typedef float A, B;` gives two items, both placed at the typedef keyword. The token
        // reference is still used here, after parsing has moved on, so tokens must stay put while
        // the cursor advances.
        for (NodePtr<TypedefDecl>& decl : ParseTypedef()) {
            TopLevel item = MakeItem(TopLevel::Kind::kTypedef, token.where);
            item.type_alias = std::move(decl);
            unit_->items.push_back(std::move(item));
        }
        return;
    }
    ParseGlobalDeclaration(ParseAttributes(), in_buffer);
}

void Parser::ParseGlobalDeclaration(std::vector<Attribute> attributes, bool in_buffer) {
    const Token& first = Peek();
    if (!AtTypeStart()) {
        if (first.kind == TokenKind::kIdentifier && !IsReserved(first)) {
            Fail(first.where, "unknown type '" + std::string(first.text) + "'");
        }
        Fail(first.where, "syntax error");
    }
    TypeSyntax type = ParseTypeSyntax(true);
    // A name followed by "(" tells a function from a variable, which takes one token of lookahead
    // past the name. In a buffer the test is off, so such text goes on to the declarators and
    // fails at the "(".
    const bool is_function = !in_buffer && Peek().kind == TokenKind::kIdentifier &&
                             TokenCursor::IsPunctuator(cursor_.PeekAhead(1), "(");
    if (is_function) {
        const Token& name = ExpectName();
        return ParseFunction(std::move(type), name, std::move(attributes));
    }
    if (!attributes.empty()) {
        Fail(attributes.front().where,
             "attribute '" + attributes.front().name + "' cannot apply to a variable");
    }
    // Covers a struct declared with no variable after it. With one, as in `struct S { ... } s;`,
    // the struct travels inside the variable's type instead.
    if (type.inline_struct && cursor_.Is(";")) {
        RequireStructName(type);
        Advance();
        TopLevel item = MakeItem(TopLevel::Kind::kStruct, type.where);
        item.structure = type.inline_struct;
        unit_->items.push_back(std::move(item));
        return;
    }
    // The location is read before the type is moved away on the next line.
    TopLevel item = MakeItem(TopLevel::Kind::kVariables, type.where);
    item.variables = ParseDeclarators(std::move(type), DeclaratorPlace::kGlobal);
    Expect(";");
    unit_->items.push_back(std::move(item));
}

void Parser::ParseFunction(TypeSyntax return_type, const Token& name,
                           std::vector<Attribute> attributes) {
    CheckDeclarable(name);
    // Declared before the parameter scope is pushed, so the name belongs to the enclosing scope
    // and outlives the Pop at the end. The body can already see it.
    scopes_.DeclareValue(name.text, IsTypeName(name));
    auto function = Make<FunctionDecl>();
    function->where = name.where;
    function->name = name.text;
    function->attributes = std::move(attributes);
    TopLevel item = MakeItem(TopLevel::Kind::kFunction, return_type.where);
    function->return_type = std::move(return_type);
    Expect("(");
    scopes_.Push();
    // `f(void)` means no parameters, but only when ")" comes directly after; any other use of void
    // goes to ParseParameter.
    const bool void_list =
        cursor_.IsWord(Keyword::kVoid) && TokenCursor::IsPunctuator(cursor_.PeekAhead(1), ")");
    if (void_list) Advance();
    if (!cursor_.Is(")")) {
        do {
            function->parameters.push_back(ParseParameter());
        } while (cursor_.Accept(","));
    }
    Expect(")");
    if (cursor_.Accept(":")) {
        const Token& semantic = ExpectName();
        function->return_semantic = semantic.text;
        function->return_semantic_where = semantic.where;
    }
    // A prototype ends here with a null body. Otherwise the brace is only looked at, not consumed,
    // so that ParseBlock starts on it and open marks its position.
    if (!cursor_.Accept(";")) {
        if (!cursor_.Is("{")) FailExpected("{");
        const size_t open = cursor_.position();
        in_function_ = true;
        function->body = ParseBlock();
        in_function_ = false;
        // A pack_matrix pragma in a body changes nothing.
        cursor_.DropPragmasBetween(open, cursor_.previous_position());
    }
    scopes_.Pop();
    item.function = std::move(function);
    unit_->items.push_back(std::move(item));
}

NodePtr<VarDecl> Parser::ParseParameter() {
    return ParseDeclarator(ParseTypeSyntax(false), DeclaratorPlace::kParameter);
}

void Parser::ParseDeclaratorList(TypeSyntax type, DeclaratorPlace place,
                                 std::vector<NodePtr<VarDecl>>* vars) {
    // The list may already hold earlier declarations, so the first declarator of this one is
    // remembered by index, which also survives the vector growing.
    const size_t first = vars->size();
    vars->push_back(ParseDeclarator(std::move(type), place));
    while (cursor_.Accept(",")) {
        // The type was moved into the first declarator, so later ones clone it from there. Array
        // sizes live in the VarDecl, not in the type: in `float a[3], b;` b is a plain float.
        vars->push_back(ParseDeclarator(CloneTypeSyntax((*vars)[first]->type_syntax), place));
    }
}

NodePtr<VarDecl> Parser::ParseDeclarator(TypeSyntax type, DeclaratorPlace place) {
    const Token& name = ExpectName();
    if (place != DeclaratorPlace::kField) CheckDeclarable(name);
    auto var = Make<VarDecl>();
    var->where = name.where;
    var->name = name.text;
    var->type_syntax = std::move(type);
    // Sizes are read before the name is declared, so in `int n[n]` the size refers to an outer n.
    ParseArraySizes(&var->array_sizes);
    ParseSemantics(var.get());
    if ((place == DeclaratorPlace::kGlobal || place == DeclaratorPlace::kField) &&
        cursor_.Is("<")) {
        SkipAnnotations();
    }
    // In scope from its initializer on.
    if (place != DeclaratorPlace::kField) scopes_.DeclareValue(name.text, IsTypeName(name));
    if (place == DeclaratorPlace::kField) return var;
    if (cursor_.Accept("=")) {
        // PixelShader p = asm { ... }: assembly the host never runs.
        if (place == DeclaratorPlace::kGlobal && EqualsIgnoringCase(Peek().text, "asm") &&
            TokenCursor::IsPunctuator(cursor_.PeekAhead(1), "{")) {
            SkipAsmBlock();
            return var;
        }
        var->initializer = ParseInitializer();
    } else if ((place == DeclaratorPlace::kGlobal || place == DeclaratorPlace::kLocal) &&
               cursor_.Is("{")) {
        // A block directly after the name, with no "=", is taken for globals and locals only.
        // After a parameter the brace is left for the caller.
        var->initializer = ParseStateBlock(Peek().where);
    }
    return var;
}

void Parser::ParseArraySizes(std::vector<ExprPtr>* sizes) {
    while (cursor_.Accept("[")) {
        if (cursor_.Accept("]")) {
            // An empty `[]` is kept as null to hold its dimension's place: `a[][4]` gives null,
            // then 4.
            sizes->push_back(nullptr);
            continue;
        }
        sizes->push_back(ParseExpression());
        Expect("]");
    }
}

// Several ":" parts may follow one another. Registers add up, a packoffset is read and dropped,
// and of several semantics the last one stays.
void Parser::ParseSemantics(VarDecl* decl) {
    while (cursor_.Accept(":")) {
        if (cursor_.IsWord(Keyword::kRegister)) {
            decl->registers.push_back(ParseRegister());
        } else if (cursor_.AcceptWord(Keyword::kPackoffset)) {
            SkipParenthesized();
        } else {
            const Token& semantic = ExpectName();
            decl->semantic = semantic.text;
            decl->semantic_where = semantic.where;
        }
    }
}

// Starts on the register word, which ParseSemantics and ParseBuffer test for but do not consume.
RegisterBinding Parser::ParseRegister() {
    Advance();
    Expect("(");
    RegisterBinding binding;
    const Token* name = &Peek();
    if (name->kind != TokenKind::kIdentifier) FailExpected("identifier");
    Advance();
    // The first identifier is a profile only if a comma follows; otherwise it is the register
    // itself. `register(ps_2_0, c4)` gives the profile ps_2_0 and index 4.
    if (cursor_.Accept(",")) {
        binding.profile = name->text;
        name = &Peek();
        if (name->kind != TokenKind::kIdentifier) FailExpected("identifier");
        Advance();
    }
    binding.where = name->where;
    if (!ReadRegisterName(name->text, &binding)) {
        Fail(name->where, "invalid register '" + std::string(name->text) + "'");
    }
    if (cursor_.Accept("[")) {
        const ExprPtr offset = ParseExpression();
        Expect("]");
        const std::optional<double> value = EvaluateLiteralArithmetic(*offset);
        // The value is dereferenced on the next line, so this relies on Fail not returning.
        if (!value) Fail(offset->where, "register offset must be a literal expression");
        const double registers = std::trunc(*value);
        // The sum is done in double, so a negative result shows instead of wrapping: c4[-5] gives
        // -1 and is refused.
        if (registers + binding.index < 0 || registers > kMaxRegisterOffset) {
            Fail(offset->where, "register offset out of range");
        }
        // A negative offset is folded into the index, since offset is unsigned: c4[-1] becomes
        // index 3 and leaves offset untouched. A positive one is kept apart, so c4[2] has index 4
        // and offset 2.
        if (registers < 0) {
            binding.index -= static_cast<uint32_t>(-registers);
        } else {
            binding.offset = static_cast<uint32_t>(registers);
        }
    }
    Expect(")");
    return binding;
}

void Parser::SkipParenthesized() {
    Expect("(");
    // Advance also runs after the token that brings depth to 0, so the closing ")" is consumed
    // before the loop ends. In `(a(b))` depth goes 1, 2, 1, 0.
    for (size_t depth = 1; depth > 0; Advance()) {
        if (cursor_.AtEnd()) FailExpected(")");
        if (cursor_.Is("(")) ++depth;
        if (cursor_.Is(")")) --depth;
    }
}

void Parser::SkipAnnotations() {
    // < float x = 1; string s = "..."; >: the '>' that closes comes right
    // after a ';' (or the '<'), outside brackets.
    Advance();
    size_t depth = 0;
    // Starts true so that an empty `< >` closes at once.
    bool after_entry = true;
    for (;;) {
        if (cursor_.AtEnd()) FailExpected(">");
        const Token& token = Peek();
        if (depth == 0 && after_entry && cursor_.Is(">")) {
            Advance();
            return;
        }
        if (cursor_.Is("(") || cursor_.Is("[") || cursor_.Is("{")) ++depth;
        // The depth test keeps a stray closing bracket from wrapping the unsigned count below
        // zero.
        if ((cursor_.Is(")") || cursor_.Is("]") || cursor_.Is("}")) && depth > 0) --depth;
        // In `< bool b = 2 > 1; >` the first ">" follows a 2, so it is skipped as part of the
        // value. A ";" inside brackets does not count as the end of an entry.
        after_entry = depth == 0 && TokenCursor::IsPunctuator(token, ";");
        Advance();
    }
}

std::vector<NodePtr<TypedefDecl>> Parser::ParseTypedef() {
    Advance();
    const TypeSyntax type = ParseTypeSyntax(true);
    std::vector<NodePtr<TypedefDecl>> decls;
    do {
        const Token& name = ExpectName();
        CheckDeclarable(name);
        auto decl = Make<TypedefDecl>();
        decl->where = name.where;
        decl->name = name.text;
        // Each name gets its own clone, the first included, because type is still needed for the
        // names after it.
        decl->type_syntax = CloneTypeSyntax(type);
        ParseArraySizes(&decl->array_sizes);
        // Declared before the next comma is read, so later names in the same typedef, and the code
        // after it, can use this one as a type.
        scopes_.DeclareType(name.text);
        decls.push_back(std::move(decl));
    } while (cursor_.Accept(","));
    Expect(";");
    return decls;
}

// The buffer leaves no item of its own. Its name and registers are checked and dropped, and its
// members join the unit's items as ordinary globals, in order.
void Parser::ParseBuffer() {
    Advance();
    ExpectName();
    while (cursor_.Accept(":")) {
        if (!cursor_.IsWord(Keyword::kRegister)) FailExpected("register");
        ParseRegister();
    }
    if (cursor_.Is("<")) SkipAnnotations();
    Expect("{");
    while (!cursor_.Accept("}")) {
        if (cursor_.AtEnd()) FailExpected("}");
        TakePragmas();
        ParseTopLevelItem(true);
    }
    cursor_.Accept(";");
}

// Shared by techniques, passes and fxgroups. It starts on the keyword and stops where the "{"
// should be; the name may be missing, as in `pass { ... }`.
void Parser::SkipBlockHeading() {
    Advance();
    if (Peek().kind == TokenKind::kIdentifier) Advance();
    if (cursor_.Is("<")) SkipAnnotations();
}

void Parser::SkipFxGroup() {
    SkipBlockHeading();
    Expect("{");
    while (!cursor_.Accept("}")) {
        if (cursor_.AtEnd()) FailExpected("}");
        // A group is of Direct3D 10 and 11 techniques only.
        const Token& technique = Peek();
        if (!EqualsIgnoringCase(technique.text, "technique10") &&
            !EqualsIgnoringCase(technique.text, "technique11"))
            Fail(technique.where, "an fxgroup holds technique10 and technique11 blocks only");
        // The group itself is not recorded, but each technique in it adds an item just as one
        // outside a group does.
        ParseTechnique();
    }
    cursor_.Accept(";");
}

void Parser::ParseTechnique() {
    // The location is taken before SkipBlockHeading moves past the keyword.
    TopLevel item = MakeItem(TopLevel::Kind::kTechnique, Peek().where);
    SkipBlockHeading();
    Expect("{");
    while (!cursor_.Accept("}")) {
        if (cursor_.AtEnd()) FailExpected("}");
        if (cursor_.Accept(";")) continue;
        const Token& pass = Peek();
        if (!EqualsIgnoringCase(pass.text, "pass")) FailExpected("pass");
        SkipBlockHeading();
        // Passes are kept in written order, each placed at its pass keyword rather than at the
        // brace.
        item.passes.push_back(ParseStateBlock(pass.where));
    }
    unit_->items.push_back(std::move(item));
}

}  // namespace hlsl::syntax
