// The type of every expression, with HLSL's operators, swizzles and indexing;
// operands are converted to the type each operation is done in.
#include "semantic/analysis.h"
#include "semantic/constant_operators.h"
#include "syntax/operator_text.h"

namespace hlsl::semantic {

namespace {

// Relies on the order of BinaryOp: the assignment operators must stay together, with kAssign first
// and kShiftRightAssign last.
bool IsAssignment(BinaryOp op) {
    return op >= BinaryOp::kAssign && op <= BinaryOp::kShiftRightAssign;
}

// Needs the comparison operators to stay contiguous in BinaryOp, from kLess to kNotEqual.
bool IsComparison(BinaryOp op) { return op >= BinaryOp::kLess && op <= BinaryOp::kNotEqual; }

bool IsLogical(BinaryOp op) { return op == BinaryOp::kLogicalAnd || op == BinaryOp::kLogicalOr; }

// A missing type counts as an error too, so a caller that has passed this test may dereference the
// type.
bool IsError(const Type* type) { return !type || type->cls == TypeClass::kError; }

uint32_t Components(const Type* type) { return uint32_t{type->rows} * type->cols; }

// (rows, columns) with a vector as one row, for comparing a ?: condition.
bool SameRowsAndColumns(const Type* a, const Type* b) {
    return a->rows == b->rows && a->cols == b->cols;
}

// Used to decide whether a swizzle can be written: `v.xx = a` would give one component two values.
bool HasRepeats(const std::vector<uint8_t>& components) {
    for (size_t i = 0; i < components.size(); ++i)
        for (size_t j = i + 1; j < components.size(); ++j)
            if (components[i] == components[j]) return true;
    return false;
}

}  // namespace

// Types one node and, through the Check functions it dispatches to, the nodes below it. The result
// is both returned and stored in expr.type, which later steps such as RequireWritable read from
// the operand.
const Type* Analysis::Check(Expr& expr) {
    // Bounds the recursion, and with it the stack that deeply nested source can use. The refused
    // path raises the count without lowering it, so a sibling operand checked next finds it above
    // the limit and gets the error type without a second message.
    if (expression_depth_ >= kMaxExpressionDepth) {
        if (expression_depth_ == kMaxExpressionDepth)
            Error(expr.where, "expression nested more than " + std::to_string(kMaxExpressionDepth) +
                                  " deep; split it");
        ++expression_depth_;
        expr.type = types_->Error();
        return expr.type;
    }
    ++expression_depth_;
    // Starts as the error type, so a case that reports and breaks without choosing a type still
    // leaves the node typed, and its parents stay quiet.
    const Type* type = types_->Error();
    switch (expr.kind) {
        case ExprKind::kLiteral: {
            const auto& literal = static_cast<LiteralExpr&>(expr);
            switch (literal.literal_kind) {
                case LiteralExpr::Kind::kInt: type = types_->Scalar(ScalarKind::kInt); break;
                case LiteralExpr::Kind::kUint: type = types_->Scalar(ScalarKind::kUint); break;
                case LiteralExpr::Kind::kFloat: type = types_->Scalar(ScalarKind::kFloat); break;
                case LiteralExpr::Kind::kHalf: type = types_->Scalar(ScalarKind::kHalf); break;
                case LiteralExpr::Kind::kDouble: type = types_->Scalar(ScalarKind::kDouble); break;
                case LiteralExpr::Kind::kBool: type = types_->Scalar(ScalarKind::kBool); break;
                case LiteralExpr::Kind::kString:
                    // A refused string keeps the error type set above.
                    if (!RefuseStringValue(expr)) type = types_->String();
                    break;
            }
            break;
        }
        case ExprKind::kName: type = CheckName(static_cast<NameExpr&>(expr)); break;
        case ExprKind::kUnary: type = CheckUnary(static_cast<UnaryExpr&>(expr)); break;
        case ExprKind::kBinary: type = CheckBinary(static_cast<BinaryExpr&>(expr)); break;
        case ExprKind::kConditional:
            type = CheckConditional(static_cast<ConditionalExpr&>(expr));
            break;
        case ExprKind::kCall: type = CheckCall(static_cast<CallExpr&>(expr)); break;
        case ExprKind::kCast: type = CheckCast(static_cast<CastExpr&>(expr)); break;
        case ExprKind::kMember: type = CheckMember(static_cast<MemberExpr&>(expr)); break;
        case ExprKind::kIndex: type = CheckIndex(static_cast<IndexExpr&>(expr)); break;
        // Lists and sampler_state blocks have no type of their own, so where one is met as an
        // ordinary expression it is an error.
        case ExprKind::kInitList:
            Error(expr.where, "a { } list can only initialize a declaration");
            break;
        case ExprKind::kSamplerState:
            Error(expr.where, "sampler_state can only initialize a sampler");
            break;
    }
    --expression_depth_;
    expr.type = type;
    return type;
}

// Binds the name to its declaration and works out whether it can be written. Expressions built on
// it, such as `s.field` or `v[1]`, take their own is_lvalue from the one set here.
const Type* Analysis::CheckName(NameExpr& expr) {
    VarDecl* decl = FindVariable(expr.name);
    if (!decl) {
        Error(expr.where, "'" + expr.name + "' : unknown variable");
        return types_->Error();
    }
    // Set before the string test below can return, because RootVariable finds the variable behind
    // a larger expression through this pointer.
    expr.decl = decl;
    // Uniform parameters count as used like globals (for the entry point's).
    const bool uniform_parameter =
        decl->is_parameter && (decl->type_syntax.modifiers & kModUniform);
    // One entry is added per reference, so a variable named twice in a function is listed twice.
    if ((decl->is_global || uniform_parameter) && function_.info)
        function_.info->globals.push_back(decl);
    const uint32_t modifiers = decl->type_syntax.modifiers;
    const bool is_static = (modifiers & kModStatic) != 0;
    const bool is_const = (modifiers & kModConst) != 0;
    const Type* type = decl->type ? decl->type : types_->Error();
    if (HoldsStrings(type, decl->type_syntax) && RefuseStringValue(expr)) return types_->Error();
    // Globals are read-only unless static; strings are written only as static globals.
    expr.is_lvalue = !is_const && (!decl->is_global || is_static) &&
                     (type->cls != TypeClass::kString || (decl->is_global && is_static));
    return type;
}

// Finds the variable in which an expression is stored: for `s.items[2].x` it goes from member to
// index to member and returns the declaration of `s`. Literals, calls and operators have none and
// give nullptr, so callers must test the result.
VarDecl* Analysis::RootVariable(const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::kName: return static_cast<const NameExpr&>(expr).decl;
        case ExprKind::kMember: return RootVariable(*static_cast<const MemberExpr&>(expr).object);
        case ExprKind::kIndex: return RootVariable(*static_cast<const IndexExpr&>(expr).object);
        case ExprKind::kCast: {
            const auto& cast = static_cast<const CastExpr&>(expr);
            // An implicit cast yields a converted value, not the variable. An explicit cast is
            // followed, since CheckCast lets some of them be written.
            return cast.implicit ? nullptr : RootVariable(*cast.operand);
        }
        default: return nullptr;
    }
}

// Returns true if the target can be written, otherwise reports the most specific reason it can
// find and returns false. The order of the tests matters: each message assumes that the earlier
// reasons did not apply. `what` and `of` are used in the last, general message.
bool Analysis::RequireWritable(const Expr& target, SourceLocation where, std::string_view what,
                               std::string_view of) {
    // An operand that already has the error type passes, so that one mistake does not give two
    // messages.
    if (target.is_lvalue || IsError(target.type)) return true;
    const VarDecl* root = RootVariable(target);
    std::string text;
    if (root && (root->type_syntax.modifiers & kModConst)) {
        text = "'" + root->name + "' is const and cannot be written";
    } else if (root && root->is_global && !(root->type_syntax.modifiers & kModStatic)) {
        text = "'" + root->name + "' is a global, and globals are read-only unless declared static";
    } else if (root && root->type && root->type->IsObject()) {
        text = "'" + root->name + "' is a " + TypeName(root->type) +
               ", which only a static global can be assigned";
    } else if (root && target.kind == ExprKind::kMember) {
        // With const variables, read-only globals and objects ruled out above, a member target
        // that still cannot be written is reported as a repeated component, as in `v.xx`.
        text = "a swizzle that repeats a component cannot be written";
    } else {
        text = std::string(what) + " of '" + std::string(of) + "' must be a variable";
    }
    Error(where, text);
    return false;
}

// Records a write for later passes. Both callers run it before RequireWritable, so a refused write
// is marked as well.
void Analysis::NoteWrite(const Expr& target) {
    VarDecl* root = RootVariable(target);
    if (root) root->is_assigned = true;
    if (!function_.info) return;
    // Writes to locals and to plain input parameters end with the call and are no effect. A target
    // without a known variable is counted as one, which is the cautious choice.
    if (!root || root->is_global || (root->is_parameter && (root->type_syntax.modifiers & kModOut)))
        function_.info->has_effects = true;
}

// Keeps the rows and columns and changes the scalar: float3 becomes bool3. If there is no such
// type, the error type is returned, so callers never get nullptr.
const Type* Analysis::BoolOfShape(const Type* type) {
    const Type* result = types_->WithScalar(type, ScalarKind::kBool);
    return result ? result : types_->Error();
}

const Type* Analysis::CheckUnary(UnaryExpr& expr) {
    const Type* type = Check(*expr.operand);
    if (IsError(type)) return types_->Error();
    if (!type->IsNumeric()) {
        Error(expr.where, "this operator needs a number, not '" + TypeName(type) + "'");
        return types_->Error();
    }
    // Taken out before the switch because `~` is folded to a constant and rewrites its node.
    if (expr.op == UnaryOp::kBitNot) return CheckBitNot(expr, type);
    switch (expr.op) {
        case UnaryOp::kPlus:
        case UnaryOp::kMinus:
            // Signs are applied in int, not bool, so `-true` is -1. The operand is wrapped in a
            // cast to match the type returned.
            if (type->scalar == ScalarKind::kBool) {
                type = types_->WithScalar(type, ScalarKind::kInt);
                WrapCast(expr.operand, type);
            }
            return type;
        case UnaryOp::kNot: {
            const Type* result = BoolOfShape(type);
            // `!` works per component: a float3 operand is converted to bool3, which is also the
            // result.
            Coerce(expr.operand, result);
            return result;
        }
        default:
            // What remains is ++ and --, which write their operand and keep its type, bool
            // included.
            NoteWrite(*expr.operand);
            RequireWritable(
                *expr.operand, expr.where, "the operand",
                expr.op == UnaryOp::kPreInc || expr.op == UnaryOp::kPostInc ? "++" : "--");
            return type;
    }
}

// Checks both operands, finds the type they share, and converts both to it. operation_type records
// the type the work is done in, which for a comparison differs from the type of the result.
const Type* Analysis::CheckBinary(BinaryExpr& expr) {
    // Assignments go first because they are not symmetric: the left side is a place to store to
    // and must not be wrapped in a conversion.
    if (IsAssignment(expr.op)) return CheckAssignment(expr);
    const Type* left = Check(*expr.left);
    const Type* right = Check(*expr.right);
    // The comma needs no common type. It comes before the error and number tests, so its left side
    // may have any type.
    if (expr.op == BinaryOp::kComma) return right;
    if (IsError(left) || IsError(right)) return types_->Error();
    if (!left->IsNumeric() || !right->IsNumeric()) {
        Error(expr.operator_where, "'" + std::string(BinaryOperatorText(expr.op)) +
                                       "' cannot apply to '" + TypeName(left) + "' and '" +
                                       TypeName(right) + "'");
        return types_->Error();
    }
    const Type* common = CommonType(left, right, expr.operator_where, BinaryOperatorText(expr.op));
    if (!common) return types_->Error();
    if (IsBitwise(expr.op)) return CheckBitwise(expr, common);
    if (IsLogical(expr.op)) {
        // Logical operators convert to bool in the common shape: a common type of float3 makes
        // both operands and the result bool3.
        const Type* operands = BoolOfShape(common);
        expr.operation_type = operands;
        Coerce(expr.left, operands);
        Coerce(expr.right, operands);
        return operands;
    }
    // Arithmetic on two bools is done in int, so `true + true` is 2. Comparisons are left out,
    // since bools can be compared as they are.
    if (!IsComparison(expr.op) && common->scalar == ScalarKind::kBool)
        common = types_->WithScalar(common, ScalarKind::kInt);
    expr.operation_type = common;
    Coerce(expr.left, common);
    Coerce(expr.right, common);
    // Comparing two float2 values gives a bool2, one answer per component, while operation_type
    // stays float2.
    return IsComparison(expr.op) ? BoolOfShape(common) : common;
}

// Accepts bool as well; CheckBitwise and CheckBitNot turn it into int afterwards.
bool Analysis::RequireIntegers(const Type* type, SourceLocation where, std::string_view op) {
    if (type->scalar == ScalarKind::kInt || type->scalar == ScalarKind::kUint ||
        type->scalar == ScalarKind::kBool)
        return true;
    Error(where,
          "'" + std::string(op) + "' needs int or uint operands, not '" + TypeName(type) + "'");
    return false;
}

// ps_3_0 has the bitwise operators on constants only: they fold to their
// value, which stands in for the expression; on anything else they are refused.
const Type* Analysis::CheckBitwise(BinaryExpr& expr, const Type* common) {
    if (!RequireIntegers(common, expr.operator_where, BinaryOperatorText(expr.op)))
        return types_->Error();
    if (common->scalar == ScalarKind::kBool) common = types_->WithScalar(common, ScalarKind::kInt);
    expr.operation_type = common;
    Coerce(expr.left, common);
    Coerce(expr.right, common);
    // Check stores the type only after this function returns, but Evaluate needs a typed node now.
    // It must also run before the operator is replaced below.
    expr.type = common;
    const std::optional<ConstantValue> value = Evaluate(expr);
    if (!value) {
        RefuseBitwise(expr.operator_where);
        return types_->Error();
    }
    // The operands stay for what reads the tree; the value is what it means.
    expr.op = BinaryOp::kComma;
    // `6 & 3` becomes `6, 2`: the left operand stays, the constant 2 replaces the right one, and
    // the comma yields its right side.
    expr.right = ConstantExpr(*value, expr.where);
    return common;
}

// The unary counterpart of CheckBitwise: convert, fold, then put the constant in the operand's
// place.
const Type* Analysis::CheckBitNot(UnaryExpr& expr, const Type* type) {
    if (!RequireIntegers(type, expr.where, "~")) return types_->Error();
    // Converted before folding, so that `~true` is the int -2.
    if (type->scalar == ScalarKind::kBool) {
        type = types_->WithScalar(type, ScalarKind::kInt);
        WrapCast(expr.operand, type);
    }
    expr.type = type;
    const std::optional<ConstantValue> value = Evaluate(expr);
    if (!value) {
        RefuseBitwise(expr.where);
        return types_->Error();
    }
    // `~5` becomes `+(-6)`: unary plus hands its operand on unchanged, so the node keeps its kind
    // and has the folded value.
    expr.op = UnaryOp::kPlus;
    expr.operand = ConstantExpr(*value, expr.where);
    return type;
}

// Once the left side has a type, later errors still return that type, so an enclosing expression
// is checked as if the assignment were good and adds no messages of its own.
const Type* Analysis::CheckAssignment(BinaryExpr& expr) {
    const Type* left = Check(*expr.left);
    const Type* right = Check(*expr.right);
    if (IsError(left)) return types_->Error();
    const std::string_view op = BinaryOperatorText(expr.op);
    // Compound bitwise forms read a variable, so they cannot be folded as CheckBitwise does. They
    // are refused before NoteWrite and leave no write recorded.
    if (IsBitwise(expr.op)) {
        RefuseBitwise(expr.operator_where);
        return left;
    }
    NoteWrite(*expr.left);
    if (!RequireWritable(*expr.left, expr.where, "the left side", op)) return left;
    if (IsError(right)) return left;
    if (expr.op == BinaryOp::kAssign) {
        // A plain assignment has no arithmetic, so the right side is converted straight to the
        // type of the left.
        expr.operation_type = left;
        Coerce(expr.right, left);
        return left;
    }
    if (!left->IsNumeric() || !right->IsNumeric()) {
        Error(expr.operator_where, "'" + std::string(op) + "' cannot apply to '" + TypeName(left) +
                                       "' and '" + TypeName(right) + "'");
        return left;
    }
    // For `i += 1.5` with an int `i`, the operator looked up is `+`, the common type is float, and
    // the sum is made in float before it is stored back as int.
    const Type* common =
        CommonType(left, right, expr.operator_where, BinaryOperatorText(ArithmeticOf(expr.op)));
    if (!common) return left;
    if (common->scalar == ScalarKind::kBool) common = types_->WithScalar(common, ScalarKind::kInt);
    // The result has to go back into the left side, and no cast node is added for that step, so
    // the conversion is checked here.
    if (ClassifyImplicit(common, left) == Conversion::kImpossible) {
        Error(expr.operator_where, "'" + std::string(op) + "' gives a '" + TypeName(common) +
                                       "', which cannot be stored in '" + TypeName(left) + "'");
        return left;
    }
    expr.operation_type = common;
    // The left side is not coerced, as it must remain the place written to. Whoever reads the tree
    // converts its value to operation_type and the result back to the type of the left.
    Coerce(expr.right, common);
    return left;
}

// All three parts are checked before any test, so errors in each are reported. Numeric values are
// brought to one type, and the condition then chooses once for the whole value or once per
// component.
const Type* Analysis::CheckConditional(ConditionalExpr& expr) {
    const Type* condition = Check(*expr.condition);
    const Type* a = Check(*expr.if_true);
    const Type* b = Check(*expr.if_false);
    if (IsError(condition) || IsError(a) || IsError(b)) return types_->Error();
    if (!condition->IsNumeric()) {
        Error(expr.condition->where,
              "the condition of '?:' must be numeric, not '" + TypeName(condition) + "'");
        return types_->Error();
    }
    if (!a->IsNumeric() || !b->IsNumeric()) {
        // Objects, structs and arrays: one of two values of one type.
        if (a != b) {
            Error(expr.where,
                  "'?:' cannot choose between '" + TypeName(a) + "' and '" + TypeName(b) + "'");
            return types_->Error();
        }
        // Such values cannot be split into components, so the condition must be a single one; a
        // float1x1 counts as that too.
        if (Components(condition) != 1) {
            Error(expr.condition->where, "a '" + TypeName(condition) +
                                             "' condition cannot choose between '" + TypeName(a) +
                                             "' values");
            return types_->Error();
        }
        Coerce(expr.condition, types_->Scalar(ScalarKind::kBool));
        return a;
    }
    // Two matrices must nest: one fits inside the other.
    if (a->cls == TypeClass::kMatrix && b->cls == TypeClass::kMatrix && Components(a) > 1 &&
        Components(b) > 1 && !(a->rows >= b->rows && a->cols >= b->cols) &&
        !(b->rows >= a->rows && b->cols >= a->cols)) {
        // Reached when each matrix is larger in one direction, as with float2x3 and float3x2. A
        // float2x2 and a float3x3 pass, since the first fits inside the second.
        Error(expr.where,
              "'?:' cannot choose between '" + TypeName(a) + "' and '" + TypeName(b) + "'");
        return types_->Error();
    }
    const Type* result = CommonType(a, b, expr.where, "?:");
    if (!result) return types_->Error();
    if (Components(condition) != 1) {
        // Single values are widened to the shape of the condition: a bool3 condition with `1.0 :
        // 0.0` gives a float3.
        if (Components(result) == 1) {
            result = condition->cls == TypeClass::kMatrix
                         ? types_->Matrix(result->scalar, condition->rows, condition->cols, false)
                         : types_->Vector(result->scalar, condition->cols);
        } else if (!SameRowsAndColumns(condition, result)) {
            // Shapes must agree exactly. A bool3 condition counts as one row of three, so it can
            // choose between float3 values but not between float4 values.
            Error(expr.condition->where, "a '" + TypeName(condition) +
                                             "' condition cannot choose between '" +
                                             TypeName(result) + "' values");
            return types_->Error();
        }
        // Uses the result after any widening above, so condition and values have the same shape.
        Coerce(expr.condition, BoolOfShape(result));
    } else {
        Coerce(expr.condition, types_->Scalar(ScalarKind::kBool));
    }
    Coerce(expr.if_true, result);
    Coerce(expr.if_false, result);
    return result;
}

const Type* Analysis::CheckCast(CastExpr& expr) {
    // Checking such a cast again must not resolve a target or alter its type.
    if (expr.implicit) return expr.type;  // sema's own, already typed
    const Type* to = expr.target ? ApplyArraySizes(ResolveTypeSyntax(*expr.target),
                                                   expr.target_array_sizes, nullptr)
                                 : types_->Error();
    // Checked even when the target type is bad, so errors inside the operand are reported too.
    const Type* from = Check(*expr.operand);
    if (IsError(to) || IsError(from)) return types_->Error();
    if (ClassifyExplicit(from, to) == Conversion::kImpossible) {
        Error(expr.where, "cannot convert '" + TypeName(from) + "' to '" + TypeName(to) + "'");
        return types_->Error();
    }
    // A cast can be written when no component is gained or lost: `(int3)v` for a float3 `v`, but
    // not `(float2)v`. RequireWritable and NoteWrite reach the variable through RootVariable.
    expr.is_lvalue = expr.operand->is_lvalue && from->IsNumeric() && to->IsNumeric() &&
                     Components(from) == Components(to);
    return to;
}

// Looks up a struct field, or passes numeric values on to the swizzle checks. Arrays and objects
// have no members and are refused.
const Type* Analysis::CheckMember(MemberExpr& expr) {
    const Type* object = Check(*expr.object);
    if (IsError(object)) return types_->Error();
    if (object->cls == TypeClass::kStruct) {
        const std::vector<StructField>& fields = object->structure->fields;
        // A derived struct's field hides its base's field of the same name.
        for (size_t i = fields.size(); i-- > 0;) {
            // The search runs from the last field to the first, and field_index is the position in
            // the whole list, so it tells two fields of the same name apart.
            if (fields[i].name != expr.member) continue;
            expr.field_index = static_cast<int>(i);
            expr.is_lvalue = expr.object->is_lvalue;
            return fields[i].type;
        }
        Error(expr.member_where, "'" + TypeName(object) + "' has no member '" + expr.member + "'");
        return types_->Error();
    }
    if (object->cls == TypeClass::kMatrix) return CheckMatrixSwizzle(expr, object);
    if (object->cls == TypeClass::kScalar || object->cls == TypeClass::kVector)
        return CheckSwizzle(expr, object);
    Error(expr.member_where, "'" + TypeName(object) + "' has no member '" + expr.member + "'");
    return types_->Error();
}

// The first letter picks the set and the others must come from the same one: `.xy` and `.rg` are
// accepted, `.xg` is not. A scalar has one column, so `f.xxx` is a float3, while `f.y` is refused.
const Type* Analysis::CheckSwizzle(MemberExpr& expr, const Type* object) {
    static constexpr std::string_view kSets[] = {"xyzw", "rgba"};
    const std::string& text = expr.member;
    bool valid = !text.empty() && text.size() <= 4;
    for (std::string_view set : kSets) {
        if (!valid || set.find(text[0]) == std::string_view::npos) continue;
        expr.swizzle.clear();
        expr.swizzle.reserve(text.size());
        for (char c : text) {
            const size_t index = set.find(c);
            // The second test keeps the swizzle inside the value: `.z` has index 2, which a float2
            // with two columns does not have.
            if (index == std::string_view::npos || index >= object->cols) {
                valid = false;
                break;
            }
            expr.swizzle.push_back(static_cast<uint8_t>(index));
        }
        if (valid) {
            expr.is_lvalue = expr.object->is_lvalue && !HasRepeats(expr.swizzle);
            const uint32_t size = static_cast<uint32_t>(expr.swizzle.size());
            return size == 1 ? types_->Scalar(object->scalar)
                             : types_->Vector(object->scalar, size);
        }
    }
    // Removes indices gathered before the bad letter, so a refused swizzle leaves none behind.
    expr.swizzle.clear();
    Error(expr.member_where, "'" + text + "' is not a swizzle of '" + TypeName(object) + "'");
    return types_->Error();
}

// Reads one element per turn. `_m01_m12` on a float3x3 gives row 0, column 1 and then row 1,
// column 2, stored as 1 and 6; `_12` is one-based and also gives 1.
const Type* Analysis::CheckMatrixSwizzle(MemberExpr& expr, const Type* object) {
    // _m01 counts from zero, _12 from one; one swizzle uses one form.
    const std::string& text = expr.member;
    expr.swizzle.clear();
    bool valid = !text.empty();
    int zero_based = -1;
    size_t at = 0;
    while (valid && at < text.size()) {
        if (text[at] != '_') {
            valid = false;
            break;
        }
        const bool zero = at + 1 < text.size() && text[at + 1] == 'm';
        // zero_based is -1 until the first element sets the form, so this refuses a mixture such
        // as `_m00_12`.
        if (zero_based >= 0 && zero != (zero_based == 1)) valid = false;
        zero_based = zero ? 1 : 0;
        const size_t digits = at + (zero ? 2 : 1);
        // Both digits must be present before they are read; `_m0` ends too early.
        if (!valid || digits + 2 > text.size()) {
            valid = false;
            break;
        }
        const int base = zero ? '0' : '1';
        const int row = text[digits] - base;
        const int col = text[digits + 1] - base;
        // Also catches characters that are not digits: one below the base gives a negative number,
        // a letter gives one far beyond the matrix. `_01` fails because its row becomes -1.
        if (row < 0 || col < 0 || row >= object->rows || col >= object->cols) {
            valid = false;
            break;
        }
        // Four places per row whatever the width of the matrix, so readers recover the row as
        // value / 4 and the column as value % 4.
        expr.swizzle.push_back(static_cast<uint8_t>(row * 4 + col));
        at = digits + 2;
    }
    if (!valid || expr.swizzle.size() > 4) {
        expr.swizzle.clear();
        Error(expr.member_where, "'" + text + "' is not a swizzle of '" + TypeName(object) + "'");
        return types_->Error();
    }
    const uint32_t size = static_cast<uint32_t>(expr.swizzle.size());
    // `m._m00_m11` is accepted for a variable `m`, but the same swizzle on a product is refused. A
    // single component may be taken from any matrix.
    if (size > 1 && !RootVariable(*expr.object)) {
        Error(expr.member_where,
              "a matrix swizzle of several components needs a variable: assign the "
              "matrix to one first");
        return types_->Error();
    }
    expr.is_lvalue = expr.object->is_lvalue && !HasRepeats(expr.swizzle);
    return size == 1 ? types_->Scalar(object->scalar) : types_->Vector(object->scalar, size);
}

// Takes off one level: an array gives its element, a vector a scalar, and a matrix one row, so
// `m[2]` of a float3x4 is a float4.
const Type* Analysis::CheckIndex(IndexExpr& expr) {
    const Type* object = Check(*expr.object);
    const Type* index = Check(*expr.index);
    if (IsError(object) || IsError(index)) return types_->Error();
    uint32_t length = 0;
    const Type* result = nullptr;
    switch (object->cls) {
        case TypeClass::kArray:
            length = object->array_length;
            result = object->element;
            break;
        case TypeClass::kVector:
            length = object->cols;
            result = types_->Scalar(object->scalar);
            break;
        case TypeClass::kMatrix:
            length = object->rows;
            result = types_->Vector(object->scalar, object->cols);
            break;
        default:
            Error(expr.where, "'" + TypeName(object) + "' cannot be indexed");
            return types_->Error();
    }
    if (index->cls != TypeClass::kScalar) {
        Error(expr.index->where, "an index must be a scalar, not '" + TypeName(index) + "'");
        return types_->Error();
    }
    // Converted before it is evaluated, so the bounds test below works on an integer index.
    Coerce(expr.index, types_->Scalar(ScalarKind::kInt));
    // Covers indices whose value is known now: an array of three takes 0 to 2. Other indices pass
    // without a bounds test.
    if (const std::optional<int64_t> value = EvaluateInteger(*expr.index)) {
        if (*value < 0 || *value >= length) {
            Error(expr.index->where, "index " + std::to_string(*value) +
                                         " is out of the bounds of '" + TypeName(object) + "'");
            return types_->Error();
        }
    }
    // An element can be written exactly when the whole can, so an element of a read-only global is
    // refused like the global itself.
    expr.is_lvalue = expr.object->is_lvalue;
    return result;
}

}  // namespace hlsl::semantic
