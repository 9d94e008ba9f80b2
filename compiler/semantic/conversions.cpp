// Which conversions HLSL allows, implicitly and by cast, what they cost when
// overloads compete, and the common type of a binary operator's operands.
#include <algorithm>
#include <cstdint>

#include "semantic/analysis.h"

namespace hlsl::semantic {

namespace {

// True for a row or a column, such as float1x4 or float4x1, and also for float1x1. ClassifyNumeric
// lets such a matrix lose trailing components to a vector, and CommonType pairs it with a vector
// as if it were one.
bool VectorLikeMatrix(const Type* t) {
    return t->cls == TypeClass::kMatrix && (t->rows == 1 || t->cols == 1);
}

// Types are compared by pointer, so two distinct texture types never match. Comparison samplers
// match only themselves, since the kAny exception asks that neither side be one.
bool SameObjectKind(const Type* from, const Type* to) {
    if (from->cls != to->cls) return false;
    if (from == to) return true;
    // A plain sampler passes for a typed one and back; textures must agree.
    return from->cls == TypeClass::kSampler && !from->comparison && !to->comparison &&
           (from->sampler_dim == SamplerDim::kAny || to->sampler_dim == SamplerDim::kAny);
}

}  // namespace

// Counts flattened components: a struct of a float3 and a float2[2] has 3 + 2 * 2 = 7. An object
// handle fills one slot, and a type outside these cases, such as the error type, has none. Sums
// and products are 64-bit, because nested arrays multiply.
uint64_t Analysis::SlotCount(const Type* type) const {
    switch (type->cls) {
        case TypeClass::kScalar:
        case TypeClass::kVector:
        case TypeClass::kMatrix: return uint64_t{type->rows} * type->cols;
        case TypeClass::kArray: return SlotCount(type->element) * type->array_length;
        case TypeClass::kStruct: {
            uint64_t count = 0;
            for (const StructField& field : type->structure->fields) count += SlotCount(field.type);
            return count;
        }
        case TypeClass::kSampler:
        case TypeClass::kTexture:
        case TypeClass::kString: return 1;
        default: return 0;
    }
}

// Walks down from the outer type, making the index relative to each member it enters. In a struct
// of a float3 and an int2[2], index 5 becomes 2 in the array, then 2 % 2 = 0 in an int2, so the
// answer is int. Callers keep the index below SlotCount: past the end a struct gives the error
// type, but an array wraps around and a numeric type does not look at the index.
const Type* Analysis::SlotType(const Type* type, uint64_t index) const {
    while (true) {
        switch (type->cls) {
            case TypeClass::kScalar:
            case TypeClass::kVector:
            case TypeClass::kMatrix: return types_->Scalar(type->scalar);
            case TypeClass::kArray: {
                const uint64_t per = SlotCount(type->element);
                // An element without slots, such as an empty struct, would make the modulo below
                // divide by zero.
                if (per == 0) return types_->Error();
                index %= per;
                type = type->element;
                break;
            }
            case TypeClass::kStruct: {
                const Type* next = nullptr;
                for (const StructField& field : type->structure->fields) {
                    const uint64_t count = SlotCount(field.type);
                    if (index < count) {
                        next = field.type;
                        break;
                    }
                    index -= count;
                }
                if (!next) return types_->Error();
                type = next;
                break;
            }
            default: return type;
        }
    }
}

bool Analysis::HasObjects(const Type* type) const {
    switch (type->cls) {
        case TypeClass::kArray: return HasObjects(type->element);
        case TypeClass::kStruct:
            for (const StructField& field : type->structure->fields)
                if (HasObjects(field.type)) return true;
            return false;
        default: return type->IsObject();
    }
}

// Not the opposite of HasObjects: a struct holding a float and a sampler answers true to both.
bool Analysis::HasNumeric(const Type* type) const {
    switch (type->cls) {
        case TypeClass::kArray: return HasNumeric(type->element);
        case TypeClass::kStruct:
            for (const StructField& field : type->structure->fields)
                if (HasNumeric(field.type)) return true;
            return false;
        default: return type->IsNumeric();
    }
}

// Nesting and field names play no part: a struct of two float2 matches a float[4]. Scalar kinds
// must agree slot by slot, so an int slot against a float one fails. The equal counts checked
// first keep each index in range for both types.
bool Analysis::SlotsMatch(const Type* from, const Type* to) const {
    if (from == to) return true;
    const uint64_t count = SlotCount(to);
    if (SlotCount(from) != count) return false;
    for (uint64_t i = 0; i < count; ++i)
        if (SlotType(from, i) != SlotType(to, i)) return false;
    return true;
}

// Both types must be numeric. A float4 truncates to a float3, a float3 to an int3 converts, and a
// float3 to a float4 is impossible. Truncation takes precedence over a change of scalar kind, so
// float4 to int3 is kTruncate.
Conversion Analysis::ClassifyNumeric(const Type* from, const Type* to) const {
    if (from == to) return Conversion::kIdentity;
    const uint32_t fc = uint32_t{from->rows} * from->cols;
    const uint32_t tc = uint32_t{to->rows} * to->cols;
    bool possible = true;
    if (fc == 1 || tc == 1) {
        // Scalars broadcast; anything truncates to a scalar.
    } else if (from->cls == TypeClass::kVector && to->cls == TypeClass::kVector) {
        possible = fc >= tc;
    } else if (from->cls == TypeClass::kMatrix && to->cls == TypeClass::kMatrix) {
        // Rows and columns are tested separately: float2x3 to float3x2 is impossible although both
        // have 6 components.
        possible = from->rows >= to->rows && from->cols >= to->cols;
    } else if (from->cls == TypeClass::kVector) {
        // Into a matrix: one row takes a prefix, anything else the same count.
        possible = to->rows == 1 ? fc >= tc : fc == tc;
    } else {
        // What remains is a matrix going into a vector: float1x4 can shorten to a float3, while
        // float2x2 fits only a vector of 4.
        possible = VectorLikeMatrix(from) ? fc >= tc : fc == tc;
    }
    if (!possible) return Conversion::kImpossible;
    return fc > tc && fc > 1 ? Conversion::kTruncate : Conversion::kConvert;
}

// An error type converts to and from anything, so an expression already found wrong does not bring
// a second complaint here.
Conversion Analysis::ClassifyImplicit(const Type* from, const Type* to) const {
    if (from == to || from->cls == TypeClass::kError || to->cls == TypeClass::kError)
        return Conversion::kIdentity;
    if (from->IsNumeric() && to->IsNumeric()) return ClassifyNumeric(from, to);
    // Objects are handles: a compatible one passes as it is, without a cast.
    if (from->IsObject() && to->IsObject())
        return SameObjectKind(from, to) ? Conversion::kIdentity : Conversion::kImpossible;
    // Structs and arrays convert only into one of the same components.
    if (from->IsComposite() && to->IsComposite() && SlotsMatch(from, to))
        return Conversion::kConvert;
    // Includes a numeric type against a struct or array, which only ClassifyExplicit can accept.
    return Conversion::kImpossible;
}

// Between numeric types a cast allows no more than an implicit conversion. What it adds is a
// scalar filling a whole struct or array, and component-wise conversion where at least one side is
// composite.
Conversion Analysis::ClassifyExplicit(const Type* from, const Type* to) const {
    if (from == to || from->cls == TypeClass::kError || to->cls == TypeClass::kError)
        return Conversion::kIdentity;
    if (from->IsNumeric() && to->IsNumeric()) return ClassifyNumeric(from, to);
    if (from->IsObject() || to->IsObject()) return ClassifyImplicit(from, to);
    const bool from_ok = from->IsNumeric() || from->IsComposite();
    const bool to_ok = to->IsNumeric() || to->IsComposite();
    if (!from_ok || !to_ok) return Conversion::kImpossible;
    if (from->cls == TypeClass::kScalar)
        return HasObjects(to) ? Conversion::kImpossible : Conversion::kConvert;
    // Component by component: the source may be longer, except that a matrix
    // of several rows (as target) or of several rows and columns (as source)
    // must match exactly.
    const uint64_t fc = SlotCount(from);
    const uint64_t tc = SlotCount(to);
    // A float[6] can be cast to a float4, which takes the first 4, but not to a float2x2, which
    // needs exactly 4. A float4x1 source is a single column, so it may be longer than its target.
    const bool exact = (to->cls == TypeClass::kMatrix && to->rows > 1) ||
                       (from->cls == TypeClass::kMatrix && from->rows > 1 && from->cols > 1);
    if (fc < tc || (exact && fc != tc)) return Conversion::kImpossible;
    // Numeric slots may change kind, but an object slot needs the identical type on the other
    // side; here even a plain sampler does not pass for a typed one. Source slots past the
    // target's count are not looked at.
    if (HasObjects(from) || HasObjects(to)) {
        for (uint64_t i = 0; i < tc; ++i) {
            const Type* a = SlotType(from, i);
            const Type* b = SlotType(to, i);
            if ((a->IsObject() || b->IsObject()) && a != b) return Conversion::kImpossible;
        }
    }
    return Conversion::kConvert;
}

// Measures a conversion without deciding whether it is possible; that is for the Classify methods.
ConversionCost Analysis::Cost(const Expr& from_expr, const Type* to) const {
    ConversionCost cost;
    const Type* from = from_expr.type;
    if (from == to) return cost;
    if (from->IsNumeric() && to->IsNumeric()) {
        const uint32_t fc = uint32_t{from->rows} * from->cols;
        const uint32_t tc = uint32_t{to->rows} * to->cols;
        cost.truncation = tc < fc ? 1 : 0;
        cost.widening = tc > fc ? 1 : 0;
        // An unsuffixed integer literal is as much an int as a uint.
        const bool int_literal =
            from_expr.kind == ExprKind::kLiteral &&
            static_cast<const LiteralExpr&>(from_expr).literal_kind == LiteralExpr::Kind::kInt;
        if (from->scalar == to->scalar ||
            (int_literal && (to->scalar == ScalarKind::kInt || to->scalar == ScalarKind::kUint)))
            cost.kind = 0;
        else
            cost.kind = to->scalar > from->scalar ? 1 : 2;
        return cost;
    }
    // Reached also for a plain sampler against a typed one: ClassifyImplicit calls that an
    // identity, yet here it is still told apart from an exact match.
    cost.widening = 1;
    return cost;
}

// Replaces the expression in place, with the old one as the cast's operand. The location is copied
// first because the move empties the slot. Nothing is checked here, so the caller must know that
// the conversion is possible.
void Analysis::WrapCast(ExprPtr& slot, const Type* to) {
    NodePtr<CastExpr> cast(unit_->arena.Make<CastExpr>());
    cast->where = slot->where;
    cast->implicit = true;
    cast->type = to;
    cast->operand = std::move(slot);
    slot = std::move(cast);
}

void Analysis::WarnTruncation(SourceLocation where) {
    Warning(where, "implicit truncation of vector type");
}

// False means an error has been reported. On true the slot is either wrapped in a cast or left
// alone, so its type may still differ from the target, as with compatible samplers or a missing
// type.
bool Analysis::Coerce(ExprPtr& slot, const Type* to) {
    const Type* from = slot->type;
    if (!from || !to || from->cls == TypeClass::kError || to->cls == TypeClass::kError) return true;
    if (from->scalar == ScalarKind::kInt && to->scalar == ScalarKind::kUint && to->IsNumeric()) {
        // ps_3_0 keeps integers in floats: an int constant past INT_MAX does
        // not become a uint.
        const std::optional<int64_t> wide = WideInteger(*slot);
        // 3000000000 stops here when the target is uint, while -1 is in range and goes on to the
        // ordinary cast.
        if (wide && (*wide > INT32_MAX || *wide < INT32_MIN)) {
            Error(slot->where, "the integer " + std::to_string(*wide) +
                                   " does not fit an int; write it with a u suffix");
            return false;
        }
    }
    switch (ClassifyImplicit(from, to)) {
        case Conversion::kImpossible:
            Error(slot->where, "cannot convert '" + TypeName(from) + "' to '" + TypeName(to) + "'");
            return false;
        case Conversion::kIdentity: return true;
        case Conversion::kTruncate: WarnTruncation(slot->where); break;
        case Conversion::kConvert: break;
    }
    WrapCast(slot, to);
    return true;
}

// Scalar kind and shape are chosen independently; the shape comes either whole from one operand or
// from the minimum of both. Both types must be numeric. Null means that the error has been
// reported, and the operands themselves are not cast here.
const Type* Analysis::CommonType(const Type* a, const Type* b, SourceLocation where,
                                 std::string_view op) {
    const uint32_t ac = uint32_t{a->rows} * a->cols;
    const uint32_t bc = uint32_t{b->rows} * b->cols;
    // The kind declared later in ScalarKind wins, so the order of that enum is part of the rule,
    // as it is in Cost.
    const ScalarKind kind = std::max(a->scalar, b->scalar);
    TypeClass cls = TypeClass::kScalar;
    uint32_t rows = 1;
    uint32_t cols = 1;
    bool truncated = false;
    const Type* shape = nullptr;
    if (ac == 1 && bc == 1) {
        // With one component on each side, a one-component vector or matrix prevails over a plain
        // scalar.
        shape = a->cls == TypeClass::kScalar ? b : a;
    } else if (ac == 1) {
        shape = b;
    } else if (bc == 1) {
        shape = a;
    } else if (a->cls == TypeClass::kVector && b->cls == TypeClass::kVector) {
        cls = TypeClass::kVector;
        cols = std::min(ac, bc);
        truncated = ac != bc;
    } else if (a->cls == TypeClass::kMatrix && b->cls == TypeClass::kMatrix) {
        cls = TypeClass::kMatrix;
        rows = std::min(a->rows, b->rows);
        cols = std::min(a->cols, b->cols);
        // Both operands can lose components: float2x3 with float3x2 gives 2x2, 4 components out of
        // 6 on either side.
        truncated = rows * cols != ac || rows * cols != bc;
    } else {
        const Type* matrix = a->cls == TypeClass::kMatrix ? a : b;
        if (VectorLikeMatrix(matrix)) {
            cls = TypeClass::kVector;
            cols = std::min(ac, bc);
            truncated = ac != bc;
        } else if (ac == bc) {
            // Operand order matters: float2x2 with float4 gives a matrix, float4 with float2x2 a
            // vector.
            shape = a;
        } else {
            Error(where, "'" + std::string(op) + "' cannot combine '" + TypeName(a) + "' and '" +
                             TypeName(b) + "'");
            return nullptr;
        }
    }
    if (truncated) WarnTruncation(where);
    if (shape) {
        cls = shape->cls;
        rows = shape->rows;
        cols = shape->cols;
    }
    // Keep an operand's own type (its majority too) when it already is the result.
    for (const Type* operand : {a, b})
        if (operand->cls == cls && operand->rows == rows && operand->cols == cols &&
            operand->scalar == kind)
            return operand;
    // Reached when shape and kind come from different operands, or when the minimum matches
    // neither, as with the 2x2 above.
    return types_->Numeric(cls, kind, rows, cols);
}

}  // namespace hlsl::semantic
