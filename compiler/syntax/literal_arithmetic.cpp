#include "syntax/literal_arithmetic.h"

#include <cmath>

namespace hlsl::syntax {

namespace {

struct Value {
    double number = 0;
    bool is_integer = true;
};

std::optional<Value> Evaluate(const Expr& expr);

std::optional<Value> EvaluateLiteral(const LiteralExpr& literal) {
    switch (literal.literal_kind) {
        case LiteralExpr::Kind::kInt:
        case LiteralExpr::Kind::kUint: return Value{static_cast<double>(literal.int_value), true};
        case LiteralExpr::Kind::kBool: return Value{literal.bool_value ? 1.0 : 0.0, true};
        case LiteralExpr::Kind::kFloat:
        case LiteralExpr::Kind::kHalf:
        case LiteralExpr::Kind::kDouble: return Value{literal.float_value, false};
        case LiteralExpr::Kind::kString: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Value> EvaluateUnary(const UnaryExpr& unary) {
    if (unary.op != UnaryOp::kPlus && unary.op != UnaryOp::kMinus) return std::nullopt;
    std::optional<Value> operand = Evaluate(*unary.operand);
    if (operand && unary.op == UnaryOp::kMinus) operand->number = -operand->number;
    return operand;
}

std::optional<Value> EvaluateBinary(const BinaryExpr& binary) {
    const std::optional<Value> left = Evaluate(*binary.left);
    const std::optional<Value> right = Evaluate(*binary.right);
    if (!left || !right) return std::nullopt;
    const bool integer = left->is_integer && right->is_integer;
    const double a = left->number;
    const double b = right->number;
    switch (binary.op) {
        case BinaryOp::kAdd: return Value{a + b, integer};
        case BinaryOp::kSub: return Value{a - b, integer};
        case BinaryOp::kMul: return Value{a * b, integer};
        case BinaryOp::kDiv:
            if (b == 0) return std::nullopt;
            return Value{integer ? std::trunc(a / b) : a / b, integer};
        case BinaryOp::kMod:
            if (b == 0) return std::nullopt;
            return Value{std::fmod(a, b), integer};
        default: return std::nullopt;
    }
}

std::optional<Value> Evaluate(const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::kLiteral: return EvaluateLiteral(static_cast<const LiteralExpr&>(expr));
        case ExprKind::kUnary: return EvaluateUnary(static_cast<const UnaryExpr&>(expr));
        case ExprKind::kBinary: return EvaluateBinary(static_cast<const BinaryExpr&>(expr));
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<double> EvaluateLiteralArithmetic(const Expr& expr) {
    const std::optional<Value> value = Evaluate(expr);
    if (!value) return std::nullopt;
    return value->number;
}

}  // namespace hlsl::syntax
