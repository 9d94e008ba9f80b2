// Statements in function bodies, with the attributes written before them.
#include <optional>

#include "syntax/parser_core.h"

namespace hlsl::syntax {

bool Parser::CanStartExpression(const Token& token) const {
    switch (token.kind) {
        case TokenKind::kIntLiteral:
        case TokenKind::kFloatLiteral:
        case TokenKind::kStringLiteral: return true;
        case TokenKind::kIdentifier:
            return !IsReserved(token) || cursor_.KeywordOf(token) == Keyword::kTrue ||
                   cursor_.KeywordOf(token) == Keyword::kFalse;
        case TokenKind::kPunctuator:
            return TokenCursor::IsPunctuator(token, "(") || TokenCursor::IsPunctuator(token, "+") ||
                   TokenCursor::IsPunctuator(token, "-") || TokenCursor::IsPunctuator(token, "!") ||
                   TokenCursor::IsPunctuator(token, "~") ||
                   TokenCursor::IsPunctuator(token, "++") || TokenCursor::IsPunctuator(token, "--");
        default: return false;
    }
}

void Parser::ParseStatementInto(std::vector<StmtPtr>* out) {
    std::vector<Attribute> attributes = ParseAttributes();
    const Token& token = Peek();
    StmtPtr stmt;
    if (cursor_.Is("{")) {
        stmt = ParseBlock();
    } else if (cursor_.Is(";")) {
        stmt = MakeStmt<EmptyStmt>(token.where);
        Advance();
    } else if (cursor_.IsWord(Keyword::kIf)) {
        stmt = ParseIf();
    } else if (cursor_.IsWord(Keyword::kFor)) {
        stmt = ParseFor();
    } else if (cursor_.IsWord(Keyword::kWhile)) {
        stmt = ParseWhile();
    } else if (cursor_.IsWord(Keyword::kDo)) {
        stmt = ParseDoWhile();
    } else if (cursor_.IsWord(Keyword::kSwitch)) {
        stmt = ParseSwitch();
    } else if (cursor_.IsWord(Keyword::kReturn)) {
        stmt = ParseReturn();
    } else if (cursor_.IsWord(Keyword::kBreak)) {
        stmt = ParseJump<BreakStmt>();
    } else if (cursor_.IsWord(Keyword::kContinue)) {
        stmt = ParseJump<ContinueStmt>();
    } else if (cursor_.IsWord(Keyword::kDiscard)) {
        stmt = ParseJump<DiscardStmt>();
    } else if (cursor_.IsWord(Keyword::kTypedef)) {
        const size_t first = out->size();
        for (NodePtr<TypedefDecl>& decl : ParseTypedef()) {
            auto alias = MakeStmt<TypedefStmt>(token.where);
            alias->decl = std::move(decl);
            out->push_back(std::move(alias));
        }
        (*out)[first]->attributes = std::move(attributes);
        return;
    } else if (AtLocalDeclaration()) {
        stmt = ParseLocalDeclaration();
    } else {
        stmt = ParseExpressionStatement();
    }
    stmt->attributes = std::move(attributes);
    out->push_back(std::move(stmt));
}

StmtPtr Parser::ParseSubStatement() {
    // A block counts as its brace does; another statement as one level.
    std::optional<Nesting> nesting;
    if (!cursor_.Is("{")) nesting.emplace(this);
    std::vector<StmtPtr> statements;
    const SourceLocation where = Peek().where;
    ParseStatementInto(&statements);
    if (statements.size() == 1) return std::move(statements.front());
    // `if (c) typedef float a, b;`: the branch is a scope of its own anyway.
    auto block = MakeStmt<BlockStmt>(where);
    block->statements = std::move(statements);
    return block;
}

NodePtr<BlockStmt> Parser::ParseBlock() {
    const Nesting nesting(this);
    auto block = MakeStmt<BlockStmt>(Peek().where);
    Expect("{");
    scopes_.Push();
    block->statements.reserve(8);
    while (!cursor_.Is("}")) {
        if (cursor_.AtEnd()) FailExpected("}");
        ParseStatementInto(&block->statements);
    }
    Advance();
    scopes_.Pop();
    return block;
}

StmtPtr Parser::ParseIf() {
    auto stmt = MakeStmt<IfStmt>(Peek().where);
    Advance();
    stmt->condition = ParseParenthesized();
    stmt->then_branch = ParseSubStatement();
    if (cursor_.AcceptWord(Keyword::kElse)) stmt->else_branch = ParseSubStatement();
    return stmt;
}

StmtPtr Parser::ParseFor() {
    auto stmt = MakeStmt<ForStmt>(Peek().where);
    Advance();
    Expect("(");
    // A variable declared here stays in scope after the loop.
    if (!cursor_.Accept(";")) {
        stmt->init = AtLocalDeclaration() ? ParseLocalDeclaration() : ParseExpressionStatement();
    }
    if (!cursor_.Is(";")) stmt->condition = ParseExpression();
    Expect(";");
    if (!cursor_.Is(")")) stmt->step = ParseExpression();
    Expect(")");
    stmt->body = ParseSubStatement();
    return stmt;
}

StmtPtr Parser::ParseWhile() {
    auto stmt = MakeStmt<WhileStmt>(Peek().where);
    Advance();
    stmt->condition = ParseParenthesized();
    stmt->body = ParseSubStatement();
    return stmt;
}

StmtPtr Parser::ParseDoWhile() {
    auto stmt = MakeStmt<DoWhileStmt>(Peek().where);
    Advance();
    stmt->body = ParseSubStatement();
    if (!cursor_.AcceptWord(Keyword::kWhile)) FailExpected("while");
    stmt->condition = ParseParenthesized();
    Expect(";");
    return stmt;
}

StmtPtr Parser::ParseSwitch() {
    auto stmt = MakeStmt<SwitchStmt>(Peek().where);
    Advance();
    stmt->selector = ParseParenthesized();
    const Nesting nesting(this);
    Expect("{");
    scopes_.Push();
    while (!cursor_.Accept("}")) {
        const Token& token = Peek();
        if (cursor_.AtEnd()) FailExpected("}");
        const Keyword keyword = cursor_.KeywordOf(token);
        if (keyword == Keyword::kCase || keyword == Keyword::kDefault) {
            SwitchStmt::Case label;
            label.where = token.where;
            Advance();
            if (keyword == Keyword::kCase) label.value = ParseConditional();
            Expect(":");
            stmt->cases.push_back(std::move(label));
        } else {
            if (stmt->cases.empty()) FailExpected("case");
            ParseStatementInto(&stmt->cases.back().statements);
        }
    }
    scopes_.Pop();
    return stmt;
}

template <typename Jump>
StmtPtr Parser::ParseJump() {
    auto stmt = MakeStmt<Jump>(Peek().where);
    Advance();
    Expect(";");
    return stmt;
}

StmtPtr Parser::ParseReturn() {
    auto stmt = MakeStmt<ReturnStmt>(Peek().where);
    Advance();
    if (!cursor_.Is(";")) stmt->value = ParseExpression();
    Expect(";");
    return stmt;
}

StmtPtr Parser::ParseExpressionStatement() {
    const Token& token = Peek();
    if (!CanStartExpression(token)) FailUnexpected();
    // `flaot3 x = ...`: two names in a row, the first meant as a type.
    if (token.kind == TokenKind::kIdentifier &&
        cursor_.PeekAhead(1).kind == TokenKind::kIdentifier) {
        Fail(token.where, "unknown type '" + std::string(token.text) + "'");
    }
    auto stmt = MakeStmt<ExprStmt>(token.where);
    stmt->expr = ParseExpression();
    Expect(";");
    return stmt;
}

bool Parser::AtLocalDeclaration() const {
    if (IsModifierHere(0) || cursor_.IsWord(Keyword::kStruct)) return true;
    // float3(1, 2, 3).x; is an expression.
    return IsTypeName(Peek()) && !TokenCursor::IsPunctuator(cursor_.PeekAhead(1), "(");
}

StmtPtr Parser::ParseLocalDeclaration() {
    const size_t start = cursor_.position();
    TypeSyntax type = ParseTypeSyntax(true);
    if (cursor_.Is("(") && type.modifiers == 0 && !type.inline_struct) {
        // vector<float, 2>(1, 2).x; a constructor after all.
        cursor_.Rewind(start);
        return ParseExpressionStatement();
    }
    if (type.inline_struct && cursor_.Is(";")) {
        RequireStructName(type);
        auto stmt = MakeStmt<StructStmt>(type.where);
        stmt->decl = type.inline_struct;
        Advance();
        return stmt;
    }
    NodePtr<DeclStmt> decl = ParseDeclarators(std::move(type), DeclaratorPlace::kLocal);
    Expect(";");
    return decl;
}

NodePtr<DeclStmt> Parser::ParseDeclarators(TypeSyntax type, DeclaratorPlace place) {
    auto decl = MakeStmt<DeclStmt>(type.where);
    ParseDeclaratorList(std::move(type), place, &decl->vars);
    return decl;
}

std::vector<Attribute> Parser::ParseAttributes() {
    std::vector<Attribute> attributes;
    while (cursor_.Accept("[")) {
        const Token& name = Peek();
        if (name.kind != TokenKind::kIdentifier) FailExpected("identifier");
        Advance();
        Attribute attribute;
        attribute.where = name.where;
        attribute.name = name.text;
        if (cursor_.Accept("(")) {
            if (cursor_.Is(")")) FailExpected("expression");
            attribute.arguments = ParseArguments();
        }
        Expect("]");
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

}  // namespace hlsl::syntax
