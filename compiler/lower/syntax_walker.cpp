#include "lower/syntax_walker.h"

namespace hlsl::lower {

void SyntaxWalker::Statement(const Stmt* stmt) {
    if (!stmt) return;
    OnStatement(stmt);
    switch (stmt->kind) {
        case StmtKind::kBlock:
            for (const StmtPtr& s : static_cast<const BlockStmt*>(stmt)->statements)
                Statement(s.get());
            return;
        case StmtKind::kExpr: Expression(static_cast<const ExprStmt*>(stmt)->expr.get()); return;
        case StmtKind::kDecl:
            for (const auto& var : static_cast<const DeclStmt*>(stmt)->vars)
                Expression(var->initializer.get());
            return;
        case StmtKind::kIf: {
            const auto* s = static_cast<const IfStmt*>(stmt);
            Expression(s->condition.get());
            Statement(s->then_branch.get());
            Statement(s->else_branch.get());
            return;
        }
        case StmtKind::kFor: {
            const auto* s = static_cast<const ForStmt*>(stmt);
            Statement(s->init.get());
            Expression(s->condition.get());
            Expression(s->step.get());
            Statement(s->body.get());
            return;
        }
        case StmtKind::kWhile: {
            const auto* s = static_cast<const WhileStmt*>(stmt);
            Expression(s->condition.get());
            Statement(s->body.get());
            return;
        }
        case StmtKind::kDoWhile: {
            const auto* s = static_cast<const DoWhileStmt*>(stmt);
            Statement(s->body.get());
            Expression(s->condition.get());
            return;
        }
        case StmtKind::kSwitch: {
            const auto* s = static_cast<const SwitchStmt*>(stmt);
            Expression(s->selector.get());
            for (const SwitchStmt::Case& c : s->cases)
                for (const StmtPtr& inner : c.statements) Statement(inner.get());
            return;
        }
        case StmtKind::kReturn:
            Expression(static_cast<const ReturnStmt*>(stmt)->value.get());
            return;
        default: return;
    }
}

void SyntaxWalker::Expression(const Expr* expr) {
    if (!expr) return;
    OnExpression(expr);
    switch (expr->kind) {
        case ExprKind::kUnary:
            Expression(static_cast<const UnaryExpr*>(expr)->operand.get());
            return;
        case ExprKind::kBinary: {
            const auto* e = static_cast<const BinaryExpr*>(expr);
            Expression(e->left.get());
            Expression(e->right.get());
            return;
        }
        case ExprKind::kConditional: {
            const auto* e = static_cast<const ConditionalExpr*>(expr);
            Expression(e->condition.get());
            Expression(e->if_true.get());
            Expression(e->if_false.get());
            return;
        }
        case ExprKind::kCall: {
            const auto* e = static_cast<const CallExpr*>(expr);
            Expression(e->object.get());
            for (const ExprPtr& argument : e->arguments) Expression(argument.get());
            return;
        }
        case ExprKind::kCast: Expression(static_cast<const CastExpr*>(expr)->operand.get()); return;
        case ExprKind::kMember:
            Expression(static_cast<const MemberExpr*>(expr)->object.get());
            return;
        case ExprKind::kIndex: {
            const auto* e = static_cast<const IndexExpr*>(expr);
            Expression(e->object.get());
            Expression(e->index.get());
            return;
        }
        case ExprKind::kInitList:
            for (const ExprPtr& element : static_cast<const InitListExpr*>(expr)->elements)
                Expression(element.get());
            return;
        default: return;
    }
}

}  // namespace hlsl::lower
