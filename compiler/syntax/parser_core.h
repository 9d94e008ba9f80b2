// The recursive-descent parser behind Parse(). Its methods are spread over
// type_parser.cpp, expression_parser.cpp, statement_parser.cpp and
// declaration_parser.cpp; the first syntax error ends the parse.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "preprocess/token.h"
#include "syntax/ast.h"
#include "syntax/name_scopes.h"
#include "syntax/token_cursor.h"
#include "syntax/type_names.h"

namespace hlsl::syntax {

// SetPixelShader, OMSetRenderTargets, ...: what an effect state block may call.
bool IsStateCallName(std::string_view name);

class Parser {
public:
    Parser(const std::vector<Token>& tokens, Diagnostics* diagnostics)
        : cursor_(tokens), diagnostics_(diagnostics) {}

    // Fills `unit` until the end or the first error, which it reports; a
    // stream beyond the limits (syntax/token_limits.h) leaves it empty.
    void Run(TranslationUnit* unit);

private:
    // Thrown once the first error is reported.
    struct Stop {};

    // One level of nesting for as long as it lives.
    class Nesting {
    public:
        explicit Nesting(Parser* parser);
        ~Nesting() { --parser_->depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser* parser_;
    };

    // How a declarator may continue after its name.
    enum class DeclaratorPlace : uint8_t { kGlobal, kLocal, kParameter, kField };

    // ---- errors (parser_core.cpp)
    [[noreturn]] void Fail(SourceLocation where, std::string text);
    // "syntax error: WHAT expected" at the current token.
    [[noreturn]] void FailExpected(std::string_view what);
    [[noreturn]] void FailUnexpected();
    // Inline, so that the punctuator's code is known when compiling.
    void Expect(std::string_view punctuator) {
        if (!cursor_.Accept(punctuator)) FailExpected(punctuator);
    }
    // A name for a declaration: an identifier that is no reserved word.
    const Token& ExpectName();
    // A name being declared here must not take a built-in type's name where
    // that name cannot be hidden.
    void CheckDeclarable(const Token& name);
    const Token& Peek() const { return cursor_.Peek(); }
    void Advance() { cursor_.Advance(); }
    const WordInfo* WordOf(const Token& token) const { return cursor_.WordOf(token); }
    bool IsReserved(const Token& token) const {
        const WordInfo* word = WordOf(token);
        return word && word->reserved;
    }
    bool CanStartExpression(const Token& token) const;

    // ---- nodes, in the unit's arena: expressions, statements, declarations
    // and the written types nodes point to
    template <typename T>
    NodePtr<T> Make() {
        return NodePtr<T>(unit_->arena.Make<T>());
    }
    // A written type moved into the arena, for the nodes that point to one.
    NodePtr<TypeSyntax> Keep(TypeSyntax type) {
        NodePtr<TypeSyntax> kept = Make<TypeSyntax>();
        *kept = std::move(type);
        return kept;
    }
    template <typename T>
    NodePtr<T> MakeStmt(SourceLocation where) {
        NodePtr<T> stmt = Make<T>();
        stmt->where = where;
        return stmt;
    }

    // ---- types (type_parser.cpp)
    struct TypeName {
        bool is_type = false;
        bool is_builtin = false;
        std::string_view spelling;  // the built-in spelling, or the name as written
    };
    TypeName LookUpType(const Token& token) const;
    bool IsTypeName(const Token& token) const { return LookUpType(token).is_type; }
    // At the start of a type: a modifier, `struct` or a type name.
    bool AtTypeStart() const;
    bool IsModifierHere(size_t ahead) const;
    TypeSyntax ParseTypeSyntax(bool allow_struct_definition);
    void ParseModifiers(TypeSyntax* type);
    void ParseTemplateArguments(TemplateForm form, TypeSyntax* type);
    void ParseStructType(bool allow_definition, TypeSyntax* type);
    StructDecl* ParseStructBody(const Token* name, SourceLocation keyword);
    // At the ';' after a struct defined on its own: one without a name declares nothing.
    void RequireStructName(const TypeSyntax& type);
    void ParseFieldDeclaration(StructDecl* decl);

    // ---- expressions (expression_parser.cpp)
    ExprPtr ParseExpression();
    ExprPtr ParseAssignment();
    ExprPtr ParseConditional();
    ExprPtr ParseBinary(int min_precedence);
    ExprPtr ParseUnary();
    // At '(': a cast, or nullptr (nothing consumed) when the parenthesis
    // opens an expression.
    ExprPtr ParseCast();
    ExprPtr ParsePostfix(ExprPtr object);
    ExprPtr ParsePrimary();
    ExprPtr ParseLiteral();
    ExprPtr ParseConstructor();
    // compile PROFILE f(...), or CompileShader(PROFILE, f(...)): at the first word.
    ExprPtr ParseShaderCompile();
    std::vector<ExprPtr> ParseArguments();
    // A variable's initializer: an expression, nested { ... } lists and,
    // outside functions, sampler_state blocks.
    ExprPtr ParseInitializer();
    ExprPtr ParseStateBlock(SourceLocation where);
    // At `asm` before `{`: the block, read past.
    void SkipAsmBlock();
    // effect_state_calls.cpp: SetBlendState(a, b, c); in a state block, at its name.
    void ParseStateCall();
    ExprPtr Combine(BinaryOp op, SourceLocation operator_where, ExprPtr left, ExprPtr right);
    void SetHeight(Expr* expr, uint32_t operand_height);

    // ---- statements (statement_parser.cpp)
    void ParseStatementInto(std::vector<StmtPtr>* out);
    StmtPtr ParseSubStatement();
    NodePtr<BlockStmt> ParseBlock();
    StmtPtr ParseIf();
    StmtPtr ParseFor();
    StmtPtr ParseWhile();
    StmtPtr ParseDoWhile();
    StmtPtr ParseSwitch();
    StmtPtr ParseReturn();
    template <typename Jump>
    StmtPtr ParseJump();  // break; continue; discard;
    StmtPtr ParseExpressionStatement();
    // A declaration or struct definition in a function, or the expression
    // statement it turns out to be (vector<float, 2>(1, 2).x;).
    StmtPtr ParseLocalDeclaration();
    bool AtLocalDeclaration() const;
    NodePtr<DeclStmt> ParseDeclarators(TypeSyntax type, DeclaratorPlace place);
    std::vector<Attribute> ParseAttributes();
    ExprPtr ParseParenthesized();

    // ---- declarations (declaration_parser.cpp)
    void ParseTopLevelItem(bool in_buffer);
    void ParseGlobalDeclaration(std::vector<Attribute> attributes, bool in_buffer);
    void ParseFunction(TypeSyntax return_type, const Token& name,
                       std::vector<Attribute> attributes);
    NodePtr<VarDecl> ParseParameter();
    // `float2 a, b[2]`: the first declarator takes the written type, each
    // further one a copy of it.
    void ParseDeclaratorList(TypeSyntax type, DeclaratorPlace place,
                             std::vector<NodePtr<VarDecl>>* vars);
    NodePtr<VarDecl> ParseDeclarator(TypeSyntax type, DeclaratorPlace place);
    void ParseArraySizes(std::vector<ExprPtr>* sizes);
    void ParseSemantics(VarDecl* decl);
    RegisterBinding ParseRegister();
    void SkipParenthesized();
    void SkipAnnotations();
    std::vector<NodePtr<TypedefDecl>> ParseTypedef();
    void ParseBuffer();
    // technique NAME { pass NAME { states } ... }
    void ParseTechnique();
    // fxgroup NAME { technique10 ... technique11 ... }
    void SkipFxGroup();
    // The keyword of an effect block, its optional name and annotations.
    void SkipBlockHeading();
    void TakePragmas();

    TokenCursor cursor_;
    Diagnostics* diagnostics_;
    TranslationUnit* unit_ = nullptr;
    NameScopes scopes_;
    size_t depth_ = 0;
    bool in_function_ = false;
};

}  // namespace hlsl::syntax
