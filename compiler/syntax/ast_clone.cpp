/*
 * Rebuilds a syntax tree node by node, so that a copy owns its child expressions and can be
 * changed or freed apart from its source. CloneExpr switches on an expression's kind and hands it
 * to the helper for that kind, which takes the common fields through CopyBase, adds its own and
 * comes back to CloneExpr for each child. Types and expressions nest in each other, through casts,
 * calls and template sizes, so CloneTypeSyntax and CloneExpr recurse through one another. Resolved
 * fields such as a name's decl or a call's function are assigned as they stand, not cloned.
 */
#include "syntax/ast_clone.h"

namespace hlsl {

namespace {

// CloneExpr takes a reference, so a missing child has to be caught here before it is dereferenced;
// it stays missing in the copy.
ExprPtr CloneOrNull(const ExprPtr& expr) { return expr ? CloneExpr(*expr) : nullptr; }

std::vector<ExprPtr> CloneAll(const std::vector<ExprPtr>& exprs) {
    std::vector<ExprPtr> copies;
    copies.reserve(exprs.size());
    // A null entry is pushed as null rather than left out, so the copy has the same length and
    // each entry keeps its position.
    for (const ExprPtr& expr : exprs) copies.push_back(CloneOrNull(expr));
    return copies;
}

NodePtr<TypeSyntax> CloneTypeSyntaxOrNull(const NodePtr<TypeSyntax>& type) {
    return type ? std::make_unique<TypeSyntax>(CloneTypeSyntax(*type)) : nullptr;
}

// The fields every expression has; the caller copies the kind's own.
template <typename T>
std::unique_ptr<T> CopyBase(const T& from) {
    // The expression's kind is not among the fields assigned below, so T's default constructor has
    // to supply it; CloneExpr switches on it if the copy is itself cloned.
    auto copy = std::make_unique<T>();
    copy->where = from.where;
    copy->height = from.height;
    copy->type = from.type;
    copy->is_lvalue = from.is_lvalue;
    return copy;
}

ExprPtr CloneLiteral(const LiteralExpr& from) {
    auto copy = CopyBase(from);
    copy->literal_kind = from.literal_kind;
    copy->text = from.text;
    copy->int_value = from.int_value;
    copy->float_value = from.float_value;
    copy->bool_value = from.bool_value;
    return copy;
}

ExprPtr CloneName(const NameExpr& from) {
    auto copy = CopyBase(from);
    copy->name = from.name;
    copy->decl = from.decl;
    return copy;
}

ExprPtr CloneUnary(const UnaryExpr& from) {
    auto copy = CopyBase(from);
    copy->op = from.op;
    copy->operand = CloneOrNull(from.operand);
    return copy;
}

ExprPtr CloneBinary(const BinaryExpr& from) {
    auto copy = CopyBase(from);
    copy->op = from.op;
    copy->operator_where = from.operator_where;
    copy->left = CloneOrNull(from.left);
    copy->right = CloneOrNull(from.right);
    copy->operation_type = from.operation_type;
    return copy;
}

ExprPtr CloneConditional(const ConditionalExpr& from) {
    auto copy = CopyBase(from);
    copy->condition = CloneOrNull(from.condition);
    copy->if_true = CloneOrNull(from.if_true);
    copy->if_false = CloneOrNull(from.if_false);
    return copy;
}

ExprPtr CloneCall(const CallExpr& from) {
    auto copy = CopyBase(from);
    copy->callee = from.callee;
    copy->type_syntax = CloneTypeSyntaxOrNull(from.type_syntax);
    copy->object = CloneOrNull(from.object);
    copy->callee_where = from.callee_where;
    copy->arguments = CloneAll(from.arguments);
    copy->target = from.target;
    copy->function = from.function;
    copy->intrinsic = from.intrinsic;
    copy->shader_profile = from.shader_profile;
    copy->profile_where = from.profile_where;
    return copy;
}

ExprPtr CloneCast(const CastExpr& from) {
    auto copy = CopyBase(from);
    copy->target = CloneTypeSyntaxOrNull(from.target);
    copy->target_array_sizes = CloneAll(from.target_array_sizes);
    copy->operand = CloneOrNull(from.operand);
    copy->implicit = from.implicit;
    return copy;
}

ExprPtr CloneMember(const MemberExpr& from) {
    auto copy = CopyBase(from);
    copy->object = CloneOrNull(from.object);
    copy->member = from.member;
    copy->member_where = from.member_where;
    copy->swizzle = from.swizzle;
    copy->field_index = from.field_index;
    return copy;
}

ExprPtr CloneIndex(const IndexExpr& from) {
    auto copy = CopyBase(from);
    copy->object = CloneOrNull(from.object);
    copy->index = CloneOrNull(from.index);
    return copy;
}

ExprPtr CloneInitList(const InitListExpr& from) {
    auto copy = CopyBase(from);
    copy->elements = CloneAll(from.elements);
    return copy;
}

ExprPtr CloneSamplerState(const SamplerStateExpr& from) {
    auto copy = CopyBase(from);
    // Each state owns its value expression, so the list is rebuilt state by state. The braces fill
    // State's fields in the order they are declared, and must change along with them.
    for (const SamplerStateExpr::State& state : from.states) {
        copy->states.push_back(
            {state.where, state.name, CloneOrNull(state.value), state.texture_name});
    }
    return copy;
}

}  // namespace

TypeSyntax CloneTypeSyntax(const TypeSyntax& type) {
    TypeSyntax copy;
    copy.where = type.where;
    copy.name_where = type.name_where;
    copy.modifiers = type.modifiers;
    copy.repeated_modifiers = type.repeated_modifiers;
    copy.repeated_where = type.repeated_where;
    copy.name = type.name;
    copy.is_builtin = type.is_builtin;
    copy.written_with_struct = type.written_with_struct;
    copy.template_type = CloneTypeSyntaxOrNull(type.template_type);
    copy.template_sizes = CloneAll(type.template_sizes);
    // Not cloned: after `struct S { float x; } a, b;` the types of a and b both refer to the one
    // struct.
    copy.inline_struct = type.inline_struct;
    copy.resolved = type.resolved;
    return copy;
}

// The casts are unchecked, so a node's kind must match its real type. A new kind needs both a
// helper and a case here.
ExprPtr CloneExpr(const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::kLiteral: return CloneLiteral(static_cast<const LiteralExpr&>(expr));
        case ExprKind::kName: return CloneName(static_cast<const NameExpr&>(expr));
        case ExprKind::kUnary: return CloneUnary(static_cast<const UnaryExpr&>(expr));
        case ExprKind::kBinary: return CloneBinary(static_cast<const BinaryExpr&>(expr));
        case ExprKind::kConditional:
            return CloneConditional(static_cast<const ConditionalExpr&>(expr));
        case ExprKind::kCall: return CloneCall(static_cast<const CallExpr&>(expr));
        case ExprKind::kCast: return CloneCast(static_cast<const CastExpr&>(expr));
        case ExprKind::kMember: return CloneMember(static_cast<const MemberExpr&>(expr));
        case ExprKind::kIndex: return CloneIndex(static_cast<const IndexExpr&>(expr));
        case ExprKind::kInitList: return CloneInitList(static_cast<const InitListExpr&>(expr));
        case ExprKind::kSamplerState:
            return CloneSamplerState(static_cast<const SamplerStateExpr&>(expr));
    }
    // Reached only by a kind that has no case above. CloneOrNull would pass this null on, and the
    // parent's copy would look as if the child had never been written.
    return nullptr;
}

}  // namespace hlsl
