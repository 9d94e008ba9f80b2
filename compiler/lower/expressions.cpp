// Expressions to values. Both sides of && || and ?: are evaluated, as
// Windows does: there is no short circuit in ps_3_0.
#include <vector>

#include "lower/lowering_context.h"
#include "syntax/operator_text.h"

namespace hlsl::lower {

namespace {

constexpr const char* kNoBitwise = "bitwise operations are not supported in ps_3_0";

bool IsAssignment(BinaryOp op) {
    return op >= BinaryOp::kAssign && op <= BinaryOp::kShiftRightAssign;
}

bool IsBitwise(BinaryOp op) {
    switch (op) {
        case BinaryOp::kBitAnd:
        case BinaryOp::kBitOr:
        case BinaryOp::kBitXor:
        case BinaryOp::kShiftLeft:
        case BinaryOp::kShiftRight:
        case BinaryOp::kAndAssign:
        case BinaryOp::kOrAssign:
        case BinaryOp::kXorAssign:
        case BinaryOp::kShiftLeftAssign:
        case BinaryOp::kShiftRightAssign: return true;
        default: return false;
    }
}

ir::Op IrOp(BinaryOp op) {
    switch (op) {
        case BinaryOp::kAdd: return ir::Op::kAdd;
        case BinaryOp::kSub: return ir::Op::kSub;
        case BinaryOp::kMul: return ir::Op::kMul;
        case BinaryOp::kDiv: return ir::Op::kDiv;
        case BinaryOp::kMod: return ir::Op::kMod;
        case BinaryOp::kLess: return ir::Op::kLess;
        case BinaryOp::kGreater: return ir::Op::kGreater;
        case BinaryOp::kLessEqual: return ir::Op::kLessEqual;
        case BinaryOp::kGreaterEqual: return ir::Op::kGreaterEqual;
        case BinaryOp::kEqual: return ir::Op::kEqual;
        case BinaryOp::kNotEqual: return ir::Op::kNotEqual;
        case BinaryOp::kLogicalAnd: return ir::Op::kLogicalAnd;
        default: return ir::Op::kLogicalOr;
    }
}

}  // namespace

RValue Lowerer::LowerExpr(const Expr* expr) {
    if (!expr->type) {
        Error(expr->where, "expression without a type");
        return Scalar(ScalarType(ScalarKind::kFloat), b_.Float(0.0f));
    }
    // The parser bounds expression height; statements and calls count against kMaxNesting.
    b_.SetWhere(expr->where);
    // Each case returns its value directly: no temporary to move through.
    switch (expr->kind) {
        case ExprKind::kLiteral: return LowerLiteral(static_cast<const LiteralExpr*>(expr));
        case ExprKind::kUnary: return LowerUnary(static_cast<const UnaryExpr*>(expr));
        case ExprKind::kBinary: return LowerBinary(static_cast<const BinaryExpr*>(expr));
        case ExprKind::kConditional:
            return LowerConditional(static_cast<const ConditionalExpr*>(expr));
        case ExprKind::kCall: return LowerCall(static_cast<const CallExpr*>(expr));
        case ExprKind::kCast:
            return Convert(LowerExpr(static_cast<const CastExpr*>(expr)->operand.get()),
                           expr->type);
        case ExprKind::kInitList: return LowerInitializer(expr, expr->type);
        case ExprKind::kSamplerState: return RValue{expr->type, {}, false};
        case ExprKind::kName: {
            // The common case of a value bound to a name needs no place.
            const Binding* binding = FindBinding(static_cast<const NameExpr*>(expr)->decl);
            if (binding && binding->kind == Binding::Kind::kValue) return binding->value;
            return Load(LowerPlace(expr));
        }
        case ExprKind::kMember: {
            // A swizzle of a value selects from the value itself: no place to go through.
            const auto* member = static_cast<const MemberExpr*>(expr);
            if (member->field_index >= 0 || !IsPlainValue(member->object.get()))
                return Load(LowerPlace(expr));
            const RValue object = LowerExpr(member->object.get());
            b_.SetWhere(expr->where);
            const size_t count = member->swizzle.size();
            if (!CheckSwizzle(object.type, true, member->swizzle.data(), count, expr->where))
                return ZeroValue(expr->type);
            return SwizzleValue(object, member->swizzle.data(), count, expr->type);
        }
        case ExprKind::kIndex: return Load(LowerPlace(expr));
    }
    return RValue{};
}

RValue Lowerer::LowerLiteral(const LiteralExpr* literal) {
    ir::ValueId value;
    ScalarKind kind = ScalarKind::kFloat;
    switch (literal->literal_kind) {
        case LiteralExpr::Kind::kBool:
            value = b_.Bool(literal->bool_value);
            kind = ScalarKind::kBool;
            break;
        case LiteralExpr::Kind::kInt:
            value = b_.Int(static_cast<int32_t>(literal->int_value));
            kind = ScalarKind::kInt;
            break;
        case LiteralExpr::Kind::kUint:
            value = b_.Uint(static_cast<uint32_t>(literal->int_value));
            kind = ScalarKind::kUint;
            break;
        case LiteralExpr::Kind::kString: return RValue{literal->type, {}, false};
        default: value = b_.Float(static_cast<float>(literal->float_value)); break;
    }
    return Convert(Scalar(ScalarType(kind), value), literal->type);
}

RValue Lowerer::LowerUnary(const UnaryExpr* unary) {
    const Type* type = unary->type;
    switch (unary->op) {
        case UnaryOp::kPlus: return Convert(LowerExpr(unary->operand.get()), type);
        case UnaryOp::kMinus:
            return MapParts(Convert(LowerExpr(unary->operand.get()), type), type, ir::Op::kNeg);
        case UnaryOp::kNot:
            return MapParts(Convert(LowerExpr(unary->operand.get()), BoolShape(type)),
                            BoolShape(type), ir::Op::kLogicalNot);
        case UnaryOp::kBitNot: Error(unary->where, kNoBitwise); return ZeroValue(type);
        default: break;
    }
    const bool increment = unary->op == UnaryOp::kPreInc || unary->op == UnaryOp::kPostInc;
    const bool prefix = unary->op == UnaryOp::kPreInc || unary->op == UnaryOp::kPreDec;
    const Type* operand_type = unary->operand->type;
    const Target target = LowerTarget(unary->operand.get());
    const RValue old = ReadTarget(target, operand_type);
    RValue updated;
    updated.type = old.type;
    updated.columns = old.columns;
    for (ir::ValueId part : old.parts)
        updated.parts.push_back(
            b_.Binary(increment ? ir::Op::kAdd : ir::Op::kSub, part, b_.One(b_.TypeOf(part))),
            &spill_);
    WriteTarget(target, updated, unary->where);
    return Convert(prefix ? updated : old, type);
}

RValue Lowerer::LowerArithmetic(BinaryOp op, const RValue& left, const RValue& right,
                                const Type* type, SourceLocation where) {
    if (IsBitwise(op)) {
        Error(where, kNoBitwise);
        return ZeroValue(type);
    }
    return ZipParts(IrOp(op), Convert(left, type), Convert(right, type), type);
}

RValue Lowerer::LowerBinary(const BinaryExpr* binary) {
    if (IsAssignment(binary->op)) return LowerAssignment(binary);
    // Long chains (a + b + c + ..., up to the parser's bound on height) lean left:
    // walk down the left operands and combine on the way back, without recursion.
    InlineVector<const BinaryExpr*, 16> spine;
    spine.push_back(binary, &spill_);
    const Expr* leftmost = binary->left.get();
    while (leftmost->kind == ExprKind::kBinary &&
           !IsAssignment(static_cast<const BinaryExpr*>(leftmost)->op)) {
        spine.push_back(static_cast<const BinaryExpr*>(leftmost), &spill_);
        leftmost = spine[spine.size() - 1]->left.get();
    }
    RValue value = LowerExpr(leftmost);
    for (size_t i = spine.size(); i-- > 0;)
        value = Combine(spine[i], value, LowerExpr(spine[i]->right.get()));
    return value;
}

RValue Lowerer::Combine(const BinaryExpr* binary, const RValue& left, const RValue& right) {
    b_.SetWhere(binary->where);
    switch (binary->op) {
        case BinaryOp::kComma: return right;
        case BinaryOp::kLess:
        case BinaryOp::kGreater:
        case BinaryOp::kLessEqual:
        case BinaryOp::kGreaterEqual:
        case BinaryOp::kEqual:
        case BinaryOp::kNotEqual: {
            const Type* operands = binary->operation_type ? binary->operation_type : left.type;
            return ZipParts(IrOp(binary->op), Convert(left, operands), Convert(right, operands),
                            binary->type);
        }
        case BinaryOp::kLogicalAnd:
        case BinaryOp::kLogicalOr: {
            const Type* shape = BoolShape(binary->type);
            return ZipParts(IrOp(binary->op), Convert(left, shape), Convert(right, shape), shape);
        }
        default: return LowerArithmetic(binary->op, left, right, binary->type, binary->where);
    }
}

RValue Lowerer::LowerAssignment(const BinaryExpr* binary) {
    // a = b = c = ... leans right: the innermost value first, then each target outwards,
    // the order recursion would give, without recursion.
    InlineVector<const BinaryExpr*, 8> chain;
    chain.push_back(binary, &spill_);
    const BinaryExpr* last = binary;
    while (last->right->kind == ExprKind::kBinary &&
           IsAssignment(static_cast<const BinaryExpr*>(last->right.get())->op)) {
        last = static_cast<const BinaryExpr*>(last->right.get());
        chain.push_back(last, &spill_);
    }
    ObjectList objects;
    RValue value = LowerWithObjects(last->right.get(), &objects);
    for (size_t i = chain.size(); i-- > 0;) {
        if (!objects.empty()) WriteObjects(chain[i]->left.get(), objects, chain[i]->where);
        value = Assign(chain[i], value);
    }
    return value;
}

RValue Lowerer::Assign(const BinaryExpr* binary, const RValue& right) {
    const Type* target = binary->left->type;
    // Samplers and textures have no storage: WriteObjects gave them.
    if (target && target->IsObject()) return RValue{target, {}, false};
    if (IsBitwise(binary->op)) {
        Error(binary->where, kNoBitwise);
        return ZeroValue(target);
    }
    // The target may be written through casts (an lvalue cast between types of one size).
    const Target place = LowerTarget(binary->left.get());
    b_.SetWhere(binary->where);
    RValue value;
    if (binary->op == BinaryOp::kAssign) {
        value = Convert(right, target);
    } else {
        const Type* operation = binary->operation_type ? binary->operation_type : target;
        value = Convert(LowerArithmetic(ArithmeticOf(binary->op), ReadTarget(place, target), right,
                                        operation, binary->where),
                        target);
    }
    WriteTarget(place, value, binary->where);
    return value;
}

RValue Lowerer::LowerConditional(const ConditionalExpr* conditional) {
    const Type* type = conditional->type;
    if (type && type->IsObject()) return RValue{type, {}, false};  // see ResolveObjects
    const RValue condition = LowerExpr(conditional->condition.get());
    const RValue if_true = Rows(Convert(LowerExpr(conditional->if_true.get()), type));
    const RValue if_false = Rows(Convert(LowerExpr(conditional->if_false.get()), type));
    b_.SetWhere(conditional->where);
    RValue result;
    result.type = type;
    const size_t parts = std::min(if_true.parts.size(), if_false.parts.size());
    if (condition.type && condition.type->ComponentCount() == 1) {
        const ir::ValueId test = ToBoolScalar(condition);
        for (size_t p = 0; p < parts; ++p)
            result.parts.push_back(b_.Select(test, if_true.parts[p], if_false.parts[p]), &spill_);
        return result;
    }
    const RValue tests = Rows(Convert(condition, BoolShape(type)));
    for (size_t p = 0; p < parts && p < tests.parts.size(); ++p)
        result.parts.push_back(b_.Select(tests.parts[p], if_true.parts[p], if_false.parts[p]),
                               &spill_);
    return result;
}

}  // namespace hlsl::lower
