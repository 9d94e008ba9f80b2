// Values known at compile time, for array sizes, vector<T, N>, indices and
// case labels: literals, static constants (whole structs and arrays too),
// arithmetic, casts, constructors, { } lists, swizzles, members and indexing.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "semantic/analysis.h"
#include "semantic/constant_operators.h"

namespace hlsl::semantic {

namespace {

// Widened before multiplying, so the product is computed in 64 bits.
uint64_t Count(const Type* type) { return uint64_t{type->rows} * type->cols; }

// A value as the scalar kind holds it: integers wrap to 32 bits, floats
// round to single precision.
double Normalize(double x, ScalarKind kind) {
    switch (kind) {
        // Any value but zero becomes 1, so 0.25 is true rather than truncated to 0.
        case ScalarKind::kBool: return x != 0 ? 1 : 0;
        case ScalarKind::kInt:
        case ScalarKind::kUint: {
            // Infinities, NaN and values near the 64-bit limit give 0, since converting them to
            // int64_t would be undefined.
            if (!std::isfinite(x)) return 0;
            const double truncated = std::trunc(x);
            if (std::fabs(truncated) >= 9.2e18) return 0;
            // Going through 64 bits keeps the low 32: 4294967297 becomes 1, and 3000000000 as an
            // int becomes -1294967296, while -1 as a uint becomes 4294967295.
            const auto bits = static_cast<uint32_t>(static_cast<int64_t>(truncated));
            return kind == ScalarKind::kInt ? static_cast<double>(static_cast<int32_t>(bits))
                                            : static_cast<double>(bits);
        }
        // A half is kept at single precision here, not at 16 bits.
        case ScalarKind::kHalf:
        case ScalarKind::kFloat: return static_cast<double>(static_cast<float>(x));
        case ScalarKind::kDouble: return x;
    }
    return x;
}

// ps_3_0 keeps ints in float registers: Windows folds an int sum or product
// past the int range to the nearest end of it rather than wrapping (uints wrap),
// as the intermediate form's folding does.
double IntRangeEnds(double x, ScalarKind kind) {
    // Has to run before Normalize, which would wrap: 2147483647 + 1 stays at 2147483647 here, but
    // would come out as -2147483648 there. Other kinds pass through unchanged.
    if (kind != ScalarKind::kInt || !std::isfinite(x)) return x;
    return std::clamp(x, -2147483648.0, 2147483647.0);
}

}  // namespace

// Converts in three ways: a single component is copied to all slots, a matrix gives its upper left
// part to a smaller one, and anything else hands over its leading components. So a float4 becomes
// a float2 by keeping x and y, while a float2 cannot become a float3 and gives no value.
std::optional<ConstantValue> Analysis::ConvertValue(const ConstantValue& value,
                                                    const Type* to) const {
    const Type* from = value.type;
    if (from == to) return value;
    // The size is checked before anything is allocated, so a huge array type costs nothing.
    if ((!to->IsNumeric() && !to->IsComposite()) || SlotCount(to) > kMaxConstantComponents)
        return std::nullopt;
    ConstantValue out;
    out.type = to;
    const uint64_t count = SlotCount(to);
    if (value.components.empty()) return std::nullopt;
    if (value.components.size() == 1) {
        out.components.assign(count, value.components[0]);
    } else if (from->cls == TypeClass::kMatrix && to->cls == TypeClass::kMatrix) {
        // Components are stored row by row, and the source's column count sets the stride: from a
        // 4x4 to a 3x3, row 1 column 0 is read at 1 * 4 + 0 = 4. The target must not exceed the
        // source in rows or columns.
        for (uint32_t r = 0; r < to->rows; ++r)
            for (uint32_t c = 0; c < to->cols; ++c)
                out.components.push_back(value.components[r * from->cols + c]);
    } else {
        if (value.components.size() < count) return std::nullopt;
        out.components.assign(value.components.begin(), value.components.begin() + count);
    }
    for (uint64_t i = 0; i < count; ++i) {
        // Slots of a struct can differ in kind: 1.5 spread over an int and a float field gives 1
        // and 1.5.
        const Type* slot = to->IsNumeric() ? to : SlotType(to, i);
        if (!slot->IsNumeric()) return std::nullopt;
        out.components[i] = Normalize(out.components[i], slot->scalar);
    }
    return out;
}

// Turns a folded value back into tree nodes: one literal for a single component, otherwise a
// constructor call with a literal per component. The value's type must be numeric, because its
// scalar kind selects the literal's form.
ExprPtr Analysis::ConstantExpr(const ConstantValue& value, SourceLocation where) {
    const auto literal = [&](double x, const Type* type) {
        NodePtr<LiteralExpr> node(unit_->arena.Make<LiteralExpr>());
        node->where = where;
        node->type = type;
        switch (type->scalar) {
            case ScalarKind::kBool:
                node->literal_kind = LiteralExpr::Kind::kBool;
                node->bool_value = x != 0;
                break;
            case ScalarKind::kInt:
                node->literal_kind = LiteralExpr::Kind::kInt;
                // A negative value is stored sign-extended to 64 bits, which is how Evaluate and
                // WideInteger read it back.
                node->int_value = static_cast<uint64_t>(static_cast<int64_t>(x));
                break;
            case ScalarKind::kUint:
                node->literal_kind = LiteralExpr::Kind::kUint;
                node->int_value = static_cast<uint64_t>(x);
                break;
            // Half, float and double share one literal kind; the node's type tells them apart.
            default:
                node->literal_kind = LiteralExpr::Kind::kFloat;
                node->float_value = x;
                break;
        }
        return ExprPtr(std::move(node));
    };
    const Type* scalar = types_->Scalar(value.type->scalar);
    if (value.components.size() == 1) return literal(value.components[0], value.type);
    NodePtr<CallExpr> call(unit_->arena.Make<CallExpr>());
    call->where = where;
    call->callee_where = where;
    call->type = value.type;
    call->target = CallExpr::Target::kConstructor;
    for (double x : value.components) call->arguments.push_back(literal(x, scalar));
    return call;
}

// Accepts any single numeric component and drops its fraction, so 3.7 gives 3 and -3.7 gives -3.
// No value means not constant, not a single component, or out of range.
std::optional<int64_t> Analysis::EvaluateInteger(const Expr& expr) const {
    const std::optional<ConstantValue> value = Evaluate(expr);
    if (!value || !value->type->IsNumeric() || value->components.size() != 1) return std::nullopt;
    const double x = std::trunc(value->components[0]);
    // The bound lies below 2^53, so the integers that pass are held exactly by a double.
    if (!std::isfinite(x) || std::fabs(x) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(x);
}

// Computes int literals, signs, sums and differences in 64 bits, without the 32-bit limits of
// Evaluate: 2147483647 + 1 gives 2147483648 here but 2147483647 there. Named constants, casts and
// other operators give no value.
std::optional<int64_t> Analysis::WideInteger(const Expr& expr) const {
    if (!expr.type || expr.type->cls != TypeClass::kScalar || expr.type->scalar != ScalarKind::kInt)
        return std::nullopt;
    switch (expr.kind) {
        case ExprKind::kLiteral: {
            const auto& literal = static_cast<const LiteralExpr&>(expr);
            if (literal.literal_kind != LiteralExpr::Kind::kInt) return std::nullopt;
            return static_cast<int64_t>(literal.int_value);
        }
        case ExprKind::kUnary: {
            const auto& unary = static_cast<const UnaryExpr&>(expr);
            const std::optional<int64_t> value = WideInteger(*unary.operand);
            if (!value || (unary.op != UnaryOp::kMinus && unary.op != UnaryOp::kPlus))
                return std::nullopt;
            return unary.op == UnaryOp::kMinus ? -*value : *value;
        }
        case ExprKind::kBinary: {
            const auto& binary = static_cast<const BinaryExpr&>(expr);
            const std::optional<int64_t> a = WideInteger(*binary.left);
            const std::optional<int64_t> b = WideInteger(*binary.right);
            if (!a || !b) return std::nullopt;
            switch (binary.op) {
                case BinaryOp::kAdd: return *a + *b;
                case BinaryOp::kSub: return *a - *b;
                default: return std::nullopt;
            }
        }
        default: return std::nullopt;
    }
}

void Analysis::RememberConstant(VarDecl& var) {
    // A type with objects or too many components is passed over without a message; its name then
    // does not count as a constant.
    if (!var.type || !(var.type->IsNumeric() || var.type->IsComposite()) || HasObjects(var.type) ||
        SlotCount(var.type) > kMaxConstantComponents)
        return;
    if (!var.initializer) {
        // A constant without a value is zero.
        constants_[&var] = {var.type, std::vector<double>(SlotCount(var.type), 0.0)};
        return;
    }
    // If the initializer cannot be evaluated or converted, nothing is stored, and Evaluate finds
    // no value for the name. The conversion makes `static const int N = 2.5;` count as 2.
    if (std::optional<ConstantValue> value = Evaluate(*var.initializer))
        if (std::optional<ConstantValue> converted = ConvertValue(*value, var.type))
            constants_[&var] = std::move(*converted);
}

std::optional<ConstantValue> Analysis::Evaluate(const Expr& expr) const {
    const Type* type = expr.type;
    if (!type || !(type->IsNumeric() || type->IsComposite())) return std::nullopt;
    if (type->IsComposite() && SlotCount(type) > kMaxConstantComponents) return std::nullopt;
    switch (expr.kind) {
        case ExprKind::kLiteral: {
            const auto& literal = static_cast<const LiteralExpr&>(expr);
            double x = 0;
            switch (literal.literal_kind) {
                // A folded int below zero keeps its 64-bit two's complement.
                case LiteralExpr::Kind::kInt:
                    x = static_cast<double>(static_cast<int64_t>(literal.int_value));
                    break;
                case LiteralExpr::Kind::kUint: x = static_cast<double>(literal.int_value); break;
                case LiteralExpr::Kind::kBool: x = literal.bool_value ? 1 : 0; break;
                case LiteralExpr::Kind::kString: return std::nullopt;
                default: x = literal.float_value; break;
            }
            return ConstantValue{type, {Normalize(x, type->scalar)}};
        }
        case ExprKind::kName: {
            // Variables that RememberConstant did not store, such as uniforms, end the folding
            // here.
            const auto found = constants_.find(static_cast<const NameExpr&>(expr).decl);
            if (found == constants_.end()) return std::nullopt;
            return found->second;
        }
        case ExprKind::kCast: {
            const std::optional<ConstantValue> operand =
                Evaluate(*static_cast<const CastExpr&>(expr).operand);
            if (!operand) return std::nullopt;
            return ConvertValue(*operand, type);
        }
        case ExprKind::kUnary: {
            const auto& unary = static_cast<const UnaryExpr&>(expr);
            std::optional<ConstantValue> value = Evaluate(*unary.operand);
            if (!value || !type->IsNumeric()) return std::nullopt;
            // The result takes the type of the whole expression, and that scalar kind also governs
            // the folding and rounding below.
            value->type = type;
            for (double& x : value->components) {
                const std::optional<double> folded = FoldUnary(unary.op, x, type->scalar);
                if (!folded) return std::nullopt;
                x = Normalize(*folded, type->scalar);
            }
            return value;
        }
        case ExprKind::kBinary: return EvaluateBinary(static_cast<const BinaryExpr&>(expr));
        case ExprKind::kConditional: {
            const auto& conditional = static_cast<const ConditionalExpr&>(expr);
            const std::optional<ConstantValue> condition = Evaluate(*conditional.condition);
            const std::optional<ConstantValue> a = Evaluate(*conditional.if_true);
            const std::optional<ConstantValue> b = Evaluate(*conditional.if_false);
            // Both branches must be constant, even the one not chosen: `true ? 1 : u` with a
            // uniform `u` has no value here.
            if (!condition || !a || !b) return std::nullopt;
            // A single condition picks a whole branch, while a vector picks per component:
            // `bool2(true, false) ? float2(1, 2) : float2(3, 4)` gives 1, 4.
            if (condition->components.size() == 1) return condition->components[0] != 0 ? a : b;
            if (a->components.size() != condition->components.size()) return std::nullopt;
            ConstantValue out{type, {}};
            for (size_t i = 0; i < a->components.size(); ++i)
                out.components.push_back(condition->components[i] != 0 ? a->components[i]
                                                                       : b->components[i]);
            return out;
        }
        case ExprKind::kCall: return EvaluateCall(static_cast<const CallExpr&>(expr));
        case ExprKind::kInitList: {
            // The leaves' components in order, each converted to its slot's kind.
            ConstantValue flat{type, {}};
            const auto& list = static_cast<const InitListExpr&>(expr);
            // An explicit stack replaces recursion through nested lists. Elements are pushed last
            // to first so that they are popped in source order: `{ {1, 2}, 3 }` yields 1, 2, 3.
            std::vector<const Expr*> pending;
            for (size_t i = list.elements.size(); i-- > 0;)
                pending.push_back(list.elements[i].get());
            while (!pending.empty()) {
                const Expr* element = pending.back();
                pending.pop_back();
                if (element->kind == ExprKind::kInitList) {
                    const auto& inner = static_cast<const InitListExpr&>(*element);
                    for (size_t i = inner.elements.size(); i-- > 0;)
                        pending.push_back(inner.elements[i].get());
                    continue;
                }
                const std::optional<ConstantValue> leaf = Evaluate(*element);
                if (!leaf) return std::nullopt;
                flat.components.insert(flat.components.end(), leaf->components.begin(),
                                       leaf->components.end());
            }
            // The count must match exactly: a list is neither padded nor spread, so `{ 1, 2 }` for
            // a float3 has no value here.
            if (flat.components.size() != SlotCount(type)) return std::nullopt;
            for (size_t i = 0; i < flat.components.size(); ++i) {
                const Type* slot = SlotType(type, i);
                if (!slot->IsNumeric()) return std::nullopt;
                flat.components[i] = Normalize(flat.components[i], slot->scalar);
            }
            return flat;
        }
        case ExprKind::kMember: return EvaluateMember(static_cast<const MemberExpr&>(expr));
        case ExprKind::kIndex: return EvaluateIndex(static_cast<const IndexExpr&>(expr));
        default: return std::nullopt;
    }
}

std::optional<ConstantValue> Analysis::EvaluateBinary(const BinaryExpr& expr) const {
    // The left side is not evaluated, so it need not be constant.
    if (expr.op == BinaryOp::kComma) return Evaluate(*expr.right);
    const std::optional<ConstantValue> a = Evaluate(*expr.left);
    const std::optional<ConstantValue> b = Evaluate(*expr.right);
    // A scalar is not spread over a vector here: both sides must already have the same number of
    // components.
    if (!a || !b || a->components.size() != b->components.size() || !expr.type->IsNumeric())
        return std::nullopt;
    // Folding is given the operands' kind, not the result's: `1 < 2` is a bool, but its operands
    // are ints. The left operand's kind stands for both.
    const ScalarKind operands = a->type->IsNumeric() ? a->type->scalar : ScalarKind::kFloat;
    ConstantValue out{expr.type, {}};
    for (size_t i = 0; i < a->components.size(); ++i) {
        const std::optional<double> x =
            FoldBinary(expr.op, a->components[i], b->components[i], operands);
        if (!x) return std::nullopt;
        out.components.push_back(Normalize(IntRangeEnds(*x, expr.type->scalar), expr.type->scalar));
    }
    return out;
}

// Folds constructors only; calls of intrinsics and user functions have no value here.
std::optional<ConstantValue> Analysis::EvaluateCall(const CallExpr& call) const {
    if (call.target != CallExpr::Target::kConstructor) return std::nullopt;
    ConstantValue out{call.type, {}};
    for (const ExprPtr& argument : call.arguments) {
        const std::optional<ConstantValue> value = Evaluate(*argument);
        if (!value) return std::nullopt;
        // Arguments are laid end to end, so `float4(float2(1, 2), 3, 4)` gives 1, 2, 3, 4.
        out.components.insert(out.components.end(), value->components.begin(),
                              value->components.end());
    }
    // Checked before rounding: too few or too many components mean no value.
    if (out.components.size() != Count(call.type)) return std::nullopt;
    for (double& x : out.components) x = Normalize(x, call.type->scalar);
    return out;
}

std::optional<ConstantValue> Analysis::EvaluateMember(const MemberExpr& expr) const {
    const std::optional<ConstantValue> object = Evaluate(*expr.object);
    if (!object) return std::nullopt;
    const Type* type = object->type;
    ConstantValue out{expr.type, {}};
    if (type->cls == TypeClass::kStruct) {
        if (expr.field_index < 0) return std::nullopt;
        // A field starts after the slots of the fields before it. In a struct with a float2 `a`
        // and a float3 `b`, `b` starts at 2 and takes components 2 to 4.
        uint64_t offset = 0;
        const auto& fields = type->structure->fields;
        for (int i = 0; i < expr.field_index; ++i) offset += SlotCount(fields[i].type);
        const uint64_t count = SlotCount(fields[expr.field_index].type);
        if (offset + count > object->components.size()) return std::nullopt;
        out.components.assign(object->components.begin() + offset,
                              object->components.begin() + offset + count);
        return out;
    }
    if (!type->IsNumeric() || expr.swizzle.empty()) return std::nullopt;
    for (uint8_t component : expr.swizzle) {
        // A matrix component is encoded as row * 4 + column whatever the matrix's width, but
        // stored with its real column count. In a 3x3, row 1 column 2 is encoded as 6 and found at
        // 6 / 4 * 3 + 6 % 4 = 5.
        const size_t index = type->cls == TypeClass::kMatrix
                                 ? size_t{component} / 4 * type->cols + component % 4
                                 : component;
        if (index >= object->components.size()) return std::nullopt;
        out.components.push_back(object->components[index]);
    }
    return out;
}

// Works for arrays, matrices and vectors alike, because the result type's slot count is the
// stride: in a `float2 a[3]`, `a[1]` starts at 2 and takes components 2 and 3.
std::optional<ConstantValue> Analysis::EvaluateIndex(const IndexExpr& expr) const {
    const std::optional<ConstantValue> object = Evaluate(*expr.object);
    const std::optional<int64_t> index = EvaluateInteger(*expr.index);
    // A negative index gives no value rather than an error, as does one past the end below. The
    // sign has to be tested before the cast to unsigned.
    if (!object || !index || *index < 0) return std::nullopt;
    const uint64_t per = SlotCount(expr.type);
    const uint64_t first = static_cast<uint64_t>(*index) * per;
    if (per == 0 || first + per > object->components.size()) return std::nullopt;
    ConstantValue out{expr.type, {}};
    out.components.assign(object->components.begin() + first,
                          object->components.begin() + first + per);
    return out;
}

}  // namespace hlsl::semantic
