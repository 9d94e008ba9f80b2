// Expressions by precedence climbing, C's operators and precedence; and
// initializers, which add { ... } lists and sampler_state blocks.
#include <algorithm>
#include <array>

#include "syntax/literal_value.h"
#include "syntax/parser.h"
#include "syntax/parser_core.h"

namespace hlsl::syntax {

namespace {

// Runs at compile time for the tables below, so a lookup compares integer codes rather than
// operator text.
constexpr uint32_t P(std::string_view text) { return TokenCursor::Pack(text); }

struct OperatorText {
    uint32_t code;  // TokenCursor::Pack() of the operator
    BinaryOp op;
    int precedence;  // binary operators only: higher binds tighter
};

// Levels start at 1, the minimum ParseConditional hands to ParseBinary. Comma, ?: and assignment
// bind looser than these and have methods of their own, so they must not be added here.
constexpr std::array<OperatorText, 18> kBinaryOperators = {{
    {P("||"), BinaryOp::kLogicalOr, 1},
    {P("&&"), BinaryOp::kLogicalAnd, 2},
    {P("|"), BinaryOp::kBitOr, 3},
    {P("^"), BinaryOp::kBitXor, 4},
    {P("&"), BinaryOp::kBitAnd, 5},
    {P("=="), BinaryOp::kEqual, 6},
    {P("!="), BinaryOp::kNotEqual, 6},
    {P("<"), BinaryOp::kLess, 7},
    {P(">"), BinaryOp::kGreater, 7},
    {P("<="), BinaryOp::kLessEqual, 7},
    {P(">="), BinaryOp::kGreaterEqual, 7},
    {P("<<"), BinaryOp::kShiftLeft, 8},
    {P(">>"), BinaryOp::kShiftRight, 8},
    {P("+"), BinaryOp::kAdd, 9},
    {P("-"), BinaryOp::kSub, 9},
    {P("*"), BinaryOp::kMul, 10},
    {P("/"), BinaryOp::kDiv, 10},
    {P("%"), BinaryOp::kMod, 10},
}};

// ParseAssignment never reads the precedence of these entries; the 0 only fills the field.
constexpr std::array<OperatorText, 11> kAssignmentOperators = {{
    {P("="), BinaryOp::kAssign, 0},
    {P("+="), BinaryOp::kAddAssign, 0},
    {P("-="), BinaryOp::kSubAssign, 0},
    {P("*="), BinaryOp::kMulAssign, 0},
    {P("/="), BinaryOp::kDivAssign, 0},
    {P("%="), BinaryOp::kModAssign, 0},
    {P("&="), BinaryOp::kAndAssign, 0},
    {P("|="), BinaryOp::kOrAssign, 0},
    {P("^="), BinaryOp::kXorAssign, 0},
    {P("<<="), BinaryOp::kShiftLeftAssign, 0},
    {P(">>="), BinaryOp::kShiftRightAssign, 0},
}};

struct PrefixText {
    uint32_t code;
    UnaryOp op;
};

constexpr std::array<PrefixText, 6> kPrefixOperators = {{
    {P("+"), UnaryOp::kPlus},
    {P("-"), UnaryOp::kMinus},
    {P("!"), UnaryOp::kNot},
    {P("~"), UnaryOp::kBitNot},
    {P("++"), UnaryOp::kPreInc},
    {P("--"), UnaryOp::kPreDec},
}};

// Whether the punctuator with Pack() code `code` starts like an operator of
// the tables: most tokens after an operand (`,` `)` `;`) are no operator.
bool MayBeOperator(uint32_t code) {
    // Relies on Pack() keeping the first character in the low byte. An operator added to a table
    // needs its first character here too, or Find never reaches its entry.
    switch (static_cast<char>(code & 0xFF)) {
        case '|':
        case '&':
        case '^':
        case '=':
        case '!':
        case '<':
        case '>':
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '~': return true;
        default: return false;
    }
}

// The entry for the punctuator with Pack() code `code`.
template <typename Table>
const typename Table::value_type* Find(const Table& table, uint32_t code) {
    // One switch spares the table scan for tokens that cannot match. The pointer returned below is
    // into a constexpr table, so callers may hold it across Advance().
    if (!MayBeOperator(code)) return nullptr;
    for (const auto& entry : table) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// CompileShader is a word of the effect syntax only where a call would be.
bool IsCompileShaderCall(const Token& name, const Token& next) {
    // Without the "(" test, a variable that happens to be called CompileShader could not be read
    // as a plain name.
    return name.text == "CompileShader" && TokenCursor::IsPunctuator(next, "(");
}

uint32_t HeightOf(const ExprPtr& expr) { return expr ? expr->height : 0; }

// `height` is the starting maximum, which lets a caller fold in one more operand, such as the
// object of a method call.
uint32_t TallestOf(const std::vector<ExprPtr>& exprs, uint32_t height = 0) {
    for (const ExprPtr& expr : exprs) height = std::max(height, HeightOf(expr));
    return height;
}

}  // namespace

// Bounds the depth of the tree where the parser itself does not recurse: a + b + c is read in a
// loop, yet each operator puts the previous result under a new node, one level deeper. The
// operands must have their own heights before this is called.
void Parser::SetHeight(Expr* expr, uint32_t operand_height) {
    expr->height = operand_height + 1;
    if (expr->height > kMaxExpressionHeight) {
        Fail(expr->where, "expression too long (more than " + std::to_string(kMaxExpressionHeight) +
                              " operators in a chain); split it");
    }
}

ExprPtr Parser::Combine(BinaryOp op, SourceLocation operator_where, ExprPtr left, ExprPtr right) {
    auto node = Make<BinaryExpr>();
    node->op = op;
    // Read before `left` is moved into the node. The expression starts where its left operand
    // does; the operator's own place is kept apart in operator_where.
    node->where = left->where;
    node->operator_where = operator_where;
    node->left = std::move(left);
    node->right = std::move(right);
    SetHeight(node.get(), std::max(HeightOf(node->left), HeightOf(node->right)));
    return node;
}

// Groups commas from the left: a, b, c becomes (a, b), c. Callers for which a comma is a
// separator, such as argument and initializer lists, must call ParseAssignment instead.
ExprPtr Parser::ParseExpression() {
    ExprPtr left = ParseAssignment();
    while (cursor_.Is(",")) {
        // Taken before Advance(), while the cursor still stands on the operator.
        const SourceLocation at = Peek().where;
        Advance();
        left = Combine(BinaryOp::kComma, at, std::move(left), ParseAssignment());
    }
    return left;
}

ExprPtr Parser::ParseAssignment() {
    ExprPtr left = ParseConditional();
    const OperatorText* assignment = Find(kAssignmentOperators, cursor_.PunctuatorCode());
    if (!assignment) return left;
    // a = b = c groups from the right; the chain is read in a loop, not by
    // recursion, and folded from its end.
    struct Link {
        ExprPtr target;
        BinaryOp op;
        SourceLocation at;
    };
    std::vector<Link> links;
    while (assignment) {
        links.push_back({std::move(left), assignment->op, Peek().where});
        Advance();
        // Refills `left`, which was moved into the link above; when the loop ends it holds the
        // rightmost operand.
        left = ParseConditional();
        assignment = Find(kAssignmentOperators, cursor_.PunctuatorCode());
    }
    // For a = b += c the links are {a, =} and {b, +=}, and `left` is c. Walking them backwards
    // builds b += c first, then a = (b += c).
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        left = Combine(link->op, link->at, std::move(link->target), std::move(left));
    }
    return left;
}

// The middle operand may hold commas, since the ":" ends it. The last one is an assignment, so a ?
// b : c ? d : e nests to the right, a ? b : c = d assigns within the false branch, and a following
// comma is left to the caller.
ExprPtr Parser::ParseConditional() {
    ExprPtr condition = ParseBinary(1);
    if (!cursor_.Is("?")) return condition;
    const Nesting nesting(this);
    Advance();
    auto node = Make<ConditionalExpr>();
    node->where = condition->where;
    node->condition = std::move(condition);
    node->if_true = ParseExpression();
    Expect(":");
    node->if_false = ParseAssignment();
    SetHeight(node.get(), std::max({HeightOf(node->condition), HeightOf(node->if_true),
                                    HeightOf(node->if_false)}));
    return node;
}

// Reads operators that bind at least as tightly as min_precedence and leaves the first looser one
// to the caller. In a - b * c - d, the call for level 1 reads a and the first "-" (9), then calls
// itself with 10; that call takes b * c and stops at the second "-", as 9 < 10. The loop here then
// builds (a - b * c) - d.
ExprPtr Parser::ParseBinary(int min_precedence) {
    ExprPtr left = ParseUnary();
    for (;;) {
        const OperatorText* binary = Find(kBinaryOperators, cursor_.PunctuatorCode());
        if (!binary || binary->precedence < min_precedence) return left;
        const SourceLocation at = Peek().where;
        Advance();
        // The + 1 makes operators of equal precedence come back to this loop and so group from the
        // left; passing the precedence itself would turn a - b - c into a - (b - c). It also means
        // that a long chain lengthens the loop, not the call stack.
        left = Combine(binary->op, at, std::move(left), ParseBinary(binary->precedence + 1));
    }
}

// Suffixes bind tighter than prefixes: the operand of "-" in -a.x comes from ParsePostfix, giving
// -(a.x).
ExprPtr Parser::ParseUnary() {
    const PrefixText* prefix = Find(kPrefixOperators, cursor_.PunctuatorCode());
    if (!prefix) {
        // A "(" may open a cast or a parenthesized expression, so the cast is tried first. A
        // finished cast gets no suffixes here, because its operand has already taken them:
        // (float3)v.x casts v.x.
        if (cursor_.Is("(")) {
            if (ExprPtr cast = ParseCast()) return cast;
        }
        return ParsePostfix(ParsePrimary());
    }
    const Nesting nesting(this);
    auto node = Make<UnaryExpr>();
    node->op = prefix->op;
    node->where = Peek().where;
    Advance();
    node->operand = ParseUnary();
    SetHeight(node.get(), HeightOf(node->operand));
    return node;
}

// Returns null with the cursor back on the "(" when this is no cast, so that ParsePrimary can read
// the same tokens again.
ExprPtr Parser::ParseCast() {
    const Token& next = cursor_.PeekAhead(1);
    // Looks one token past the "(" without consuming anything, so (a + b) is turned down before a
    // type is parsed.
    const bool may_be_cast =
        next.kind == TokenKind::kIdentifier &&
        (IsTypeName(next) || IsModifierHere(1) || cursor_.KeywordOf(next) == Keyword::kStruct);
    if (!may_be_cast) return nullptr;
    const size_t start = cursor_.position();
    const SourceLocation where = Peek().where;
    Advance();
    TypeSyntax target = ParseTypeSyntax(false);
    std::vector<ExprPtr> array_sizes;
    // The type may be an array, as in (float[2])x.
    if (cursor_.Is("[")) ParseArraySizes(&array_sizes);
    if (!cursor_.Accept(")")) {
        // (float4(1, 2, 3, 4)).x: a parenthesized expression after all.
        cursor_.Rewind(start);
        return nullptr;
    }
    const Nesting nesting(this);
    auto cast = Make<CastExpr>();
    cast->where = where;
    cast->target = Keep(std::move(target));
    cast->target_array_sizes = std::move(array_sizes);
    // A unary operand makes (int)a + b mean ((int)a) + b, while (int)-a and (int)(float)a still
    // work.
    cast->operand = ParseUnary();
    SetHeight(cast.get(), TallestOf(cast->target_array_sizes, HeightOf(cast->operand)));
    return cast;
}

// Each round wraps what has been read so far in a new node, so in a.b[1] the access to b is the
// object of the index. The location passes from object to wrapper, which makes the whole chain
// start where a does; it has to be copied before `object` is moved.
ExprPtr Parser::ParsePostfix(ExprPtr object) {
    for (;;) {
        if (cursor_.Accept("[")) {
            const Nesting nesting(this);
            auto index = Make<IndexExpr>();
            index->where = object->where;
            index->object = std::move(object);
            // A full expression, so a[i, j] is one index made by the comma operator, not two.
            index->index = ParseExpression();
            Expect("]");
            SetHeight(index.get(), std::max(HeightOf(index->object), HeightOf(index->index)));
            object = std::move(index);
        } else if (cursor_.Accept(".")) {
            // The reference is used after Advance(), so tokens must stay in place while the cursor
            // moves.
            const Token& member = Peek();
            if (member.kind != TokenKind::kIdentifier) FailExpected("identifier");
            Advance();
            // A "(" after the member makes it a method call, with what stands before the dot as
            // `object`. Calls built in ParsePrimary do not set that field.
            if (cursor_.Accept("(")) {
                auto call = Make<CallExpr>();
                call->where = object->where;
                call->callee = member.text;
                call->callee_where = member.where;
                call->object = std::move(object);
                call->arguments = ParseArguments();
                SetHeight(call.get(), TallestOf(call->arguments, HeightOf(call->object)));
                object = std::move(call);
            } else {
                auto access = Make<MemberExpr>();
                access->where = object->where;
                access->member = member.text;
                access->member_where = member.where;
                access->object = std::move(object);
                SetHeight(access.get(), HeightOf(access->object));
                object = std::move(access);
            }
        } else if (cursor_.Is("++") || cursor_.Is("--")) {
            auto node = Make<UnaryExpr>();
            // The operator has to be read before Advance() steps past it.
            node->op = cursor_.Is("++") ? UnaryOp::kPostInc : UnaryOp::kPostDec;
            Advance();
            node->where = object->where;
            node->operand = std::move(object);
            SetHeight(node.get(), HeightOf(node->operand));
            object = std::move(node);
        } else {
            return object;
        }
    }
}

// The order of the tests for identifiers matters, because keywords, type names and plain names all
// arrive as identifier tokens.
ExprPtr Parser::ParsePrimary() {
    const Token& token = Peek();
    switch (token.kind) {
        case TokenKind::kIntLiteral:
        case TokenKind::kFloatLiteral:
        case TokenKind::kStringLiteral: return ParseLiteral();
        case TokenKind::kIdentifier: break;
        case TokenKind::kPunctuator:
            // ParseUnary comes here with a "(" only after ParseCast has turned it down.
            if (cursor_.Is("(")) return ParseParenthesized();
            FailExpected("expression");
        default: FailExpected("expression");
    }
    const Keyword keyword = cursor_.KeywordOf(token);
    if (keyword == Keyword::kTrue || keyword == Keyword::kFalse) return ParseLiteral();
    if (keyword == Keyword::kCompile) return ParseShaderCompile();
    // Has to follow the tests for true, false and compile, the words that may begin an expression;
    // other reserved words stop here.
    if (IsReserved(token)) FailExpected("expression");
    if (IsTypeName(token)) return ParseConstructor();
    // Tested after type names, so a type called CompileShader would be constructed instead.
    if (IsCompileShaderCall(token, cursor_.PeekAhead(1))) return ParseShaderCompile();
    Advance();
    // Whether the name is declared is not checked here; a "(" alone decides between a call and a
    // NameExpr.
    if (cursor_.Accept("(")) {
        auto call = Make<CallExpr>();
        call->where = token.where;
        call->callee = token.text;
        call->callee_where = token.where;
        call->arguments = ParseArguments();
        SetHeight(call.get(), TallestOf(call->arguments));
        return call;
    }
    auto name = Make<NameExpr>();
    name->where = token.where;
    name->name = token.text;
    return name;
}

ExprPtr Parser::ParseLiteral() {
    const Token& token = Peek();
    auto literal = Make<LiteralExpr>();
    literal->where = token.where;
    // ParsePrimary sends only true and false here as identifiers, so whatever is not true is
    // false.
    if (token.kind == TokenKind::kIdentifier) {
        literal->literal_kind = LiteralExpr::Kind::kBool;
        literal->text = token.text;
        literal->bool_value = cursor_.KeywordOf(token) == Keyword::kTrue;
    } else if (token.kind == TokenKind::kStringLiteral) {
        literal->literal_kind = LiteralExpr::Kind::kString;
        literal->text = token.text;
        // "a" "b" is "ab", as in C.
        while (cursor_.PeekAhead(1).kind == TokenKind::kStringLiteral) {
            Advance();
            // The text keeps its quotes. Dropping the closing quote here and the opening quote of
            // the next piece joins "a" and "b" into "ab", still with one pair. The cursor stays on
            // the last piece, which the final Advance() consumes.
            literal->text.pop_back();
            literal->text.append(Peek().text.substr(1));
        }
    } else {
        std::string problem;
        if (!ReadNumber(token, literal.get(), &problem)) Fail(token.where, std::move(problem));
    }
    Advance();
    return literal;
}

ExprPtr Parser::ParseConstructor() {
    const Token& name = Peek();
    auto call = Make<CallExpr>();
    call->where = name.where;
    // Only the first token of the type; a type written with template arguments is complete only in
    // type_syntax.
    call->callee = name.text;
    call->callee_where = name.where;
    call->type_syntax = Keep(ParseTypeSyntax(false));
    Expect("(");
    call->arguments = ParseArguments();
    // The inner call gives the tallest template size, from which the outer one starts, so both
    // sets of expressions count.
    SetHeight(call.get(), TallestOf(call->arguments, TallestOf(call->type_syntax->template_sizes)));
    return call;
}

// Reads both forms into the same node: compile profile f(args) and CompileShader(profile,
// f(args)). Only the second has the outer parentheses and the comma, hence the call_form tests.
ExprPtr Parser::ParseShaderCompile() {
    auto compile = Make<CallExpr>();
    compile->where = Peek().where;
    const bool call_form = !cursor_.IsWord(Keyword::kCompile);
    Advance();
    if (call_form) Expect("(");
    const Token& profile = Peek();
    if (profile.kind != TokenKind::kIdentifier) FailExpected("shader profile");
    compile->shader_profile = profile.text;
    compile->profile_where = profile.where;
    Advance();
    if (call_form) Expect(",");
    const Token& function = ExpectName();
    compile->callee = function.text;
    compile->callee_where = function.where;
    Expect("(");
    compile->arguments = ParseArguments();
    // The ")" of the inner call was consumed by ParseArguments; this one closes CompileShader.
    if (call_form) Expect(")");
    SetHeight(compile.get(), TallestOf(compile->arguments));
    return compile;
}

// The caller has consumed the "(", and this consumes the matching ")". After a comma another
// argument must follow, so f(a,) is an error, unlike a trailing comma in an initializer list.
std::vector<ExprPtr> Parser::ParseArguments() {
    const Nesting nesting(this);
    std::vector<ExprPtr> arguments;
    if (cursor_.Accept(")")) return arguments;
    arguments.reserve(4);
    for (;;) {
        // Stops at a comma, which separates arguments here; a comma operator needs parentheses of
        // its own, as in f((a, b), c).
        arguments.push_back(ParseAssignment());
        if (cursor_.Accept(",")) continue;
        if (cursor_.Accept(")")) return arguments;
        FailExpected(")");
    }
}

ExprPtr Parser::ParseParenthesized() {
    const Nesting nesting(this);
    Expect("(");
    ExprPtr inner = ParseExpression();
    Expect(")");
    // No node records the parentheses. Grouping survives only in the shape of the tree, and the
    // location is that of the inner expression.
    return inner;
}

ExprPtr Parser::ParseInitializer() {
    if (cursor_.IsWord(Keyword::kSamplerState)) {
        const SourceLocation where = Peek().where;
        if (in_function_) Fail(where, "sampler_state is not allowed inside a function");
        Advance();
        ExprPtr block = ParseStateBlock(where);
        // ParseStateBlock always returns a SamplerStateExpr, which is what makes this cast valid.
        static_cast<SamplerStateExpr&>(*block).keyword = true;
        return block;
    }
    if (!cursor_.Is("{")) return ParseAssignment();
    const Nesting nesting(this);
    auto list = Make<InitListExpr>();
    list->where = Peek().where;
    Advance();
    do {
        // An empty {} does not stop here: it goes on to ParseInitializer, which reports a missing
        // expression at the "}".
        if (cursor_.Is("}") && !list->elements.empty()) break;  // a trailing comma
        list->elements.push_back(ParseInitializer());
    } while (cursor_.Accept(","));
    Expect("}");
    SetHeight(list.get(), TallestOf(list->elements));
    return list;
}

// The caller has checked that a "{" follows the current word, so depth is at least 1 before a "}"
// lowers it; depth is unsigned and must not drop below 0. The loop stops on the matching "}" and
// the last Advance() steps past it.
void Parser::SkipAsmBlock() {
    Advance();
    for (size_t depth = 0;; Advance()) {
        if (cursor_.AtEnd()) FailExpected("}");
        if (cursor_.Is("{")) ++depth;
        if (cursor_.Is("}") && --depth == 0) break;
    }
    Advance();
}

ExprPtr Parser::ParseStateBlock(SourceLocation where) {
    const Nesting nesting(this);
    auto block = Make<SamplerStateExpr>();
    block->where = where;
    Expect("{");
    uint32_t height = 0;
    while (!cursor_.Accept("}")) {
        if (cursor_.AtEnd()) FailExpected("}");
        // Empty statements are allowed, so extra semicolons are skipped.
        if (cursor_.Accept(";")) continue;
        SamplerStateExpr::State state;
        const Token& name = Peek();
        if (name.kind != TokenKind::kIdentifier) FailExpected("identifier");
        // A name followed by "(" is a state call; it is parsed, but adds nothing to block->states.
        if (TokenCursor::IsPunctuator(cursor_.PeekAhead(1), "(")) {
            ParseStateCall();
            continue;
        }
        state.where = name.where;
        state.name = name.text;
        Advance();
        // Texture[0] = ...: the index of an effect state array means nothing here.
        if (cursor_.Accept("[")) {
            // The index must parse as an expression, but its result is dropped.
            ParseExpression();
            Expect("]");
        }
        Expect("=");
        // No expression starts with "<", so Texture = <name> cannot be mistaken for a value. Such
        // a state gets texture_name and leaves `value` unset.
        if (cursor_.Accept("<")) {
            state.texture_name = ExpectName().text;
            Expect(">");
        } else if (EqualsIgnoringCase(Peek().text, "asm") &&
                   TokenCursor::IsPunctuator(cursor_.PeekAhead(1), "{")) {
            // PixelShader = asm { ... }: assembly the host never runs.
            SkipAsmBlock();
        } else {
            // SetPixelShader(ps) sets a state; it has no value to assign.
            const Token& value = Peek();
            // Must come before ParseInitializer, which would accept the same tokens as an ordinary
            // function call.
            if (value.kind == TokenKind::kIdentifier && IsStateCallName(value.text) &&
                TokenCursor::IsPunctuator(cursor_.PeekAhead(1), "("))
                Fail(value.where, "'" + std::string(value.text) +
                                      "' is a statement of a state block, not a value");
            state.value = ParseInitializer();
            height = std::max(height, HeightOf(state.value));
        }
        Expect(";");
        block->states.push_back(std::move(state));
    }
    SetHeight(block.get(), height);
    return block;
}

}  // namespace hlsl::syntax
