/*
 * Builds and combines values part by part, so that callers need not know whether they hold a
 * scalar, a matrix or a struct. Lists that outgrow their inline room all spill into the lowerer's
 * spill_. A matrix may be held as rows or as columns, and the helpers here either carry that flag
 * along or bring both sides to rows first.
 */
#include <algorithm>

#include "lower/lowering_context.h"

namespace hlsl::lower {

// A type whose layout has no parts, such as an object or one marked too_large, gives a value with
// an empty list.
RValue Lowerer::ZeroValue(const Type* type) {
    RValue value;
    value.type = type;
    const Layout& layout = LayoutOf(type);
    for (const ir::Type& part : layout.parts) value.parts.push_back(b_.Zero(part), &spill_);
    return value;
}

const Type* Lowerer::VectorType(ScalarKind kind, uint32_t width) {
    return width <= 1 ? types_->Scalar(kind) : types_->Vector(kind, width);
}

// Falls back to a scalar bool when `like` has no bool counterpart.
const Type* Lowerer::BoolShape(const Type* like) {
    const Type* shaped = types_->WithScalar(like, ScalarKind::kBool);
    return shaped ? shaped : types_->Scalar(ScalarKind::kBool);
}

RValue Lowerer::MapParts(const RValue& value, const Type* type, ir::Op op) {
    RValue result;
    result.type = type;
    result.columns = value.columns;
    for (ir::ValueId part : value.parts) result.parts.push_back(b_.Unary(op, part), &spill_);
    return result;
}

RValue Lowerer::ZipParts(ir::Op op, const RValue& left, const RValue& right, const Type* type) {
    RValue result;
    result.type = type;
    if (left.columns == right.columns) {
        result.columns = left.columns;
        const size_t count = std::min(left.parts.size(), right.parts.size());
        for (size_t p = 0; p < count; ++p)
            result.parts.push_back(b_.Binary(op, left.parts[p], right.parts[p]), &spill_);
        return result;
    }
    // Part p means a row on one side and a column on the other, so both go to rows. The recursion
    // ends there because the flags then agree.
    return ZipParts(op, Rows(left), Rows(right), type);
}

ir::ValueId Lowerer::ToBoolScalar(const RValue& value) {
    ir::ValueId first = Single(value.columns ? Rows(value) : value);
    if (b_.TypeOf(first).width > 1) first = b_.Component(first, 0);
    return b_.Convert(first, ir::Scalar::kBool);
}

// Limits an index to 0..count - 1, at compile time if it is constant. With count 4, -2 becomes 0
// and 9 becomes 3; a count of 0 or 1 always gives 0.
ir::ValueId Lowerer::ClampIndex(ir::ValueId index, uint32_t count) {
    if (b_.TypeOf(index).width > 1) index = b_.Component(index, 0);
    index = b_.Convert(index, ir::Scalar::kInt);
    if (count <= 1) return b_.Int(0);
    const int32_t last = static_cast<int32_t>(std::min<uint32_t>(count - 1, 0x7fffffff));
    int64_t constant = 0;
    if (b_.IsConstantScalarInt(index, &constant))
        return b_.Int(static_cast<int32_t>(std::clamp<int64_t>(constant, 0, last)));
    const ir::Type type{ir::Scalar::kInt, 1};
    const ir::ValueId low = b_.Intrinsic(ir::Intrinsic::kMax, type, {index, b_.Int(0)});
    return b_.Intrinsic(ir::Intrinsic::kMin, type, {low, b_.Int(last)});
}

}  // namespace hlsl::lower
