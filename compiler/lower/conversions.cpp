// Conversions between types: scalar kinds part by part, truncation of
// vectors and matrices, broadcasting of scalars, and the component-wise casts
// between any two types of enough components (arrays, structs, matrices and
// vectors alike), which count components in initializer order.
#include <algorithm>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

bool IsVectorLike(const Type* type) {
    return type->cls == TypeClass::kScalar || type->cls == TypeClass::kVector;
}

// A scalar or vector counts as one row, so float4 and float1x4 have the same shape. A type that is
// not numeric matches nothing.
bool SameShape(const Type* a, const Type* b) {
    if (!a->IsNumeric() || !b->IsNumeric()) return false;
    const uint32_t a_rows = a->cls == TypeClass::kMatrix ? a->rows : 1;
    const uint32_t b_rows = b->cls == TypeClass::kMatrix ? b->rows : 1;
    return a_rows == b_rows && a->cols == b->cols;
}

}  // namespace

// Tries the cheap cases in turn: relabel, part by part, broadcast, truncate. What fits none of
// them is flattened to components and repacked.
RValue Lowerer::ConvertToOther(const RValue& value, const Type* to) {
    const Type* from = value.type;
    if (!from || to->cls == TypeClass::kVoid || to->cls == TypeClass::kSampler ||
        to->cls == TypeClass::kTexture || to->cls == TypeClass::kString)
        return RValue{to, value.parts, value.columns};
    const Layout& target = LayoutOf(to);
    RValue result;
    result.type = to;
    if (SameShape(from, to)) {
        // The parts keep their arrangement, so the flag that says they hold columns has to travel
        // with them.
        result.columns = value.columns;
        const ir::Scalar scalar = IrScalar(to->scalar);
        for (ir::ValueId part : value.parts)
            result.parts.push_back(b_.Convert(part, scalar), &spill_);
        return result;
    }
    if (from->ComponentCount() == 1 && !value.parts.empty()) {
        // A scalar spreads over every component.
        ir::ValueId scalar = value.parts[0];
        // A one-component source may still be held in a wider part; the first component is the
        // value.
        if (b_.TypeOf(scalar).width > 1) scalar = b_.Component(scalar, 0);
        for (const ir::Type& part : target.parts)
            result.parts.push_back(b_.Broadcast(b_.Convert(scalar, part.scalar), part.width),
                                   &spill_);
        return result;
    }
    // Truncation keeps the leading components: float4 to int2 takes the first two, then converts
    // only those.
    if (IsVectorLike(from) && IsVectorLike(to) && to->cols <= from->cols) {
        result.parts.push_back(
            b_.Convert(b_.Swizzle(Single(value), IrBuilder::kIdentity, IrType(to).width),
                       IrScalar(to->scalar)),
            &spill_);
        return result;
    }
    if (from->cls == TypeClass::kMatrix && to->cls == TypeClass::kMatrix &&
        to->rows <= from->rows && to->cols <= from->cols) {
        // The loop below takes part r as row r, which holds only once a matrix held as columns is
        // turned into rows.
        const RValue rows = Rows(value);
        for (uint32_t r = 0; r < to->rows; ++r)
            result.parts.push_back(
                b_.Convert(b_.Swizzle(rows.parts[r], IrBuilder::kIdentity, to->cols),
                           IrScalar(to->scalar)),
                &spill_);
        return result;
    }
    ComponentStream stream;
    AppendComponents(value, &stream);
    return Pack(to, stream, 0);
}

void Lowerer::AppendComponents(const RValue& value, ComponentStream* stream) {
    if (value.columns && value.type && value.type->cls == TypeClass::kMatrix) {
        // Part c holds column c here, so walking r outside c yields row order: a 2x2 matrix gives
        // p0[0], p1[0], p0[1], p1[1].
        for (uint8_t r = 0; r < value.type->rows; ++r)
            for (uint8_t c = 0; c < value.type->cols && c < value.parts.size(); ++c)
                stream->push_back({value.parts[c], r}, &spill_);
        return;
    }
    for (ir::ValueId part : value.parts) {
        const uint8_t width = b_.TypeOf(part).width;
        for (uint8_t c = 0; c < width; ++c) stream->push_back({part, c}, &spill_);
    }
}

// Fills the parts of `type` in layout order from component `first` on; surplus components are left
// unread. For a float4 part, the stream a.x, a.y, b.x makes three pieces: a.xy, b.x and one zero.
RValue Lowerer::Pack(const Type* type, const ComponentStream& stream, size_t first) {
    RValue result;
    result.type = type;
    const Layout& layout = LayoutOf(type);
    size_t at = first;
    for (const ir::Type& part : layout.parts) {
        // Each piece, the zero filler included, covers at least one component, so four are enough
        // for a part of up to four.
        ir::ValueId pieces[4];
        size_t count = 0;
        uint8_t filled = 0;
        while (filled < part.width && at < stream.size()) {
            // A run of components of one value is one swizzle.
            const ir::ValueId source = stream[at].value;
            uint8_t components[4];
            uint8_t n = 0;
            while (filled + n < part.width && at < stream.size() && stream[at].value == source)
                components[n++] = stream[at++].component;
            pieces[count++] = b_.Convert(b_.Swizzle(source, components, n), part.scalar);
            filled += n;
        }
        // A stream that runs out leaves the rest of this part zero, and the parts after it wholly
        // zero.
        if (filled < part.width)
            pieces[count++] = b_.Zero({part.scalar, static_cast<uint8_t>(part.width - filled)});
        result.parts.push_back(b_.Construct(part, pieces, count), &spill_);
    }
    return result;
}

}  // namespace hlsl::lower
