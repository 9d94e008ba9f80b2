#include "lower/function_facts.h"

#include <algorithm>

#include "lower/syntax_walker.h"
#include "semantic/intrinsics.h"

namespace hlsl::lower {

namespace {

class FactsScanner : public SyntaxWalker {
public:
    explicit FactsScanner(FunctionFacts* facts) : facts_(facts) {}

private:
    void OnStatement(const Stmt* stmt) override {
        if (stmt->kind == StmtKind::kReturn) ++facts_->returns;
    }

    void OnExpression(const Expr* expr) override {
        switch (expr->kind) {
            case ExprKind::kUnary: {
                const auto* e = static_cast<const UnaryExpr*>(expr);
                if (e->op == UnaryOp::kPreInc || e->op == UnaryOp::kPreDec ||
                    e->op == UnaryOp::kPostInc || e->op == UnaryOp::kPostDec)
                    Written(e->operand.get());
                return;
            }
            case ExprKind::kBinary: {
                const auto* e = static_cast<const BinaryExpr*>(expr);
                if (e->op >= BinaryOp::kAssign && e->op <= BinaryOp::kShiftRightAssign)
                    Written(e->left.get());
                return;
            }
            case ExprKind::kCall: {
                const auto* e = static_cast<const CallExpr*>(expr);
                const FunctionDecl* callee = e->function;
                for (size_t i = 0; i < e->arguments.size(); ++i) {
                    bool out = false;
                    if (e->target == CallExpr::Target::kFunction && callee &&
                        i < callee->parameters.size())
                        out = (callee->parameters[i]->type_syntax.modifiers & kModOut) != 0;
                    if (e->target == CallExpr::Target::kIntrinsic)
                        out = IsIntrinsicTarget(e->intrinsic, i);
                    if (out) Written(e->arguments[i].get());
                }
                return;
            }
            default: return;
        }
    }

    void Written(const Expr* target) {
        if (const VarDecl* decl = RootDecl(target)) facts_->written.push_back(decl);
    }
    FunctionFacts* facts_;
};

}  // namespace

bool FunctionFacts::Writes(const VarDecl* decl) const {
    return std::binary_search(written.begin(), written.end(), decl);
}

FunctionFacts FactsOfStatement(const Stmt* stmt) {
    FunctionFacts facts;
    FactsScanner(&facts).Statement(stmt);
    std::sort(facts.written.begin(), facts.written.end());
    return facts;
}

const FunctionFacts& FactsCache::Of(const FunctionDecl* function) {
    auto found = facts_.find(function);
    if (found != facts_.end()) return *found->second;
    auto facts = std::make_unique<FunctionFacts>();
    FactsScanner scanner(facts.get());
    scanner.Statement(function->body.get());
    std::sort(facts->written.begin(), facts->written.end());
    facts->written.erase(std::unique(facts->written.begin(), facts->written.end()),
                         facts->written.end());
    if (function->body && function->body->kind == StmtKind::kBlock) {
        const auto& statements = static_cast<const BlockStmt*>(function->body.get())->statements;
        facts->ends_with_return =
            !statements.empty() && statements.back()->kind == StmtKind::kReturn;
    }
    return *facts_.emplace(function, std::move(facts)).first->second;
}

const VarDecl* RootDecl(const Expr* expr) {
    while (expr) {
        switch (expr->kind) {
            case ExprKind::kName: return static_cast<const NameExpr*>(expr)->decl;
            case ExprKind::kMember:
                expr = static_cast<const MemberExpr*>(expr)->object.get();
                break;
            case ExprKind::kIndex: expr = static_cast<const IndexExpr*>(expr)->object.get(); break;
            case ExprKind::kCast: expr = static_cast<const CastExpr*>(expr)->operand.get(); break;
            default: return nullptr;
        }
    }
    return nullptr;
}

bool AlwaysExits(const Stmt* stmt) {
    if (!stmt) return false;
    switch (stmt->kind) {
        case StmtKind::kReturn:
        case StmtKind::kBreak:
        case StmtKind::kContinue: return true;
        case StmtKind::kBlock:
            for (const StmtPtr& s : static_cast<const BlockStmt*>(stmt)->statements)
                if (AlwaysExits(s.get())) return true;
            return false;
        case StmtKind::kIf: {
            const auto* s = static_cast<const IfStmt*>(stmt);
            return AlwaysExits(s->then_branch.get()) && AlwaysExits(s->else_branch.get());
        }
        default: return false;
    }
}

bool HasOwnBreak(const Stmt* stmt) {
    if (!stmt) return false;
    switch (stmt->kind) {
        case StmtKind::kBreak: return true;
        case StmtKind::kBlock:
            for (const StmtPtr& s : static_cast<const BlockStmt*>(stmt)->statements)
                if (HasOwnBreak(s.get())) return true;
            return false;
        case StmtKind::kIf: {
            const auto* s = static_cast<const IfStmt*>(stmt);
            return HasOwnBreak(s->then_branch.get()) || HasOwnBreak(s->else_branch.get());
        }
        default: return false;  // loops and switches own the breaks inside them
    }
}

bool IsIntrinsicTarget(IntrinsicId id, size_t argument) {
    switch (id) {
        case IntrinsicId::kSincos: return argument == 1 || argument == 2;
        case IntrinsicId::kModf:
        case IntrinsicId::kFrexp: return argument == 1;
        default: return false;
    }
}

}  // namespace hlsl::lower
