// Matrices: values are rows, or columns where registers or transpose give
// them so; mul picks dot products or multiply-adds by what each side holds.
#include <algorithm>
#include <cstring>

#include "lower/lowering_context.h"

namespace hlsl::lower {

// Gathers each row out of the columns through MatrixRow, so the result has one part per row. A
// value held as columns has type->cols parts. With fewer parts than that, or with no matrix type,
// the value comes back unchanged, because the gather would have columns to read that are not
// there.
RValue Lowerer::RowsOfColumns(const RValue& matrix) {
    if (!matrix.type || matrix.type->cls != TypeClass::kMatrix ||
        matrix.parts.size() < matrix.type->cols)
        return matrix;
    RValue rows;
    rows.type = matrix.type;
    for (uint8_t r = 0; r < matrix.type->rows; ++r)
        rows.parts.push_back(MatrixRow(matrix, r), &spill_);
    return rows;
}

// A matrix held as rows gives back the part itself and emits nothing. One held as columns costs a
// component read per column and a construct, so callers that can work on columns directly save
// instructions.
ir::ValueId Lowerer::MatrixRow(const RValue& matrix, uint32_t row) {
    if (!matrix.columns) return row < matrix.parts.size() ? matrix.parts[row] : b_.Float(0.0f);
    ir::ValueId pieces[4];
    const uint8_t columns = matrix.type->cols;
    for (uint8_t c = 0; c < columns; ++c) pieces[c] = MatrixElement(matrix, row, c);
    // The scalar kind comes from the first piece rather than from matrix.type, so the row keeps
    // the kind its parts have in the IR.
    return b_.Construct({b_.TypeOf(pieces[0]).scalar, columns}, pieces, columns);
}

ir::ValueId Lowerer::MatrixElement(const RValue& matrix, uint32_t row, uint32_t column) {
    // The part and the component swap roles with the layout. Row 1, column 2 is component 2 of
    // parts[1] when rows are held, and component 1 of parts[2] when columns are held.
    const uint32_t part = matrix.columns ? column : row;
    const uint8_t component = static_cast<uint8_t>(matrix.columns ? row : column);
    // A part that does not exist reads as zero, so an incomplete value never indexes past its
    // parts.
    if (part >= matrix.parts.size()) return b_.Float(0.0f);
    return b_.Component(matrix.parts[part], component);
}

// Emits no instructions: the parts stay as they are and only their reading changes. A 2x3 matrix
// held as two rows of three becomes a 3x2 matrix held as two columns of three. The type's
// dimensions and the columns flag must change together, or MatrixElement would pick the wrong
// part.
RValue Lowerer::Transpose(const RValue& matrix) {
    const Type* type = matrix.type;
    if (!type || type->cls != TypeClass::kMatrix) return matrix;
    // A matrix's rows are its transpose's columns, and the other way round.
    RValue result;
    result.type = types_->Matrix(type->scalar, type->cols, type->rows, type->row_major);
    result.parts = matrix.parts;
    result.columns = !matrix.columns;
    return result;
}

namespace {

// Sum over k of broadcast(weights[k]) * vectors[k], as a chain of mads.
ir::ValueId WeightedSum(IrBuilder* b, const ir::ValueId* weights, const ir::ValueId* vectors,
                        uint32_t count) {
    // The first vector sets the width and kind of the sum and is read before the loop, so count
    // must be at least 1.
    const ir::Type type = b->TypeOf(vectors[0]);
    ir::ValueId sum = b->Binary(ir::Op::kMul, b->Broadcast(weights[0], type.width), vectors[0]);
    // With three terms this gives w0*v0, then mad(w1, v1, sum), then mad(w2, v2, sum).
    for (uint32_t k = 1; k < count; ++k)
        sum = b->Intrinsic(ir::Intrinsic::kMad, type,
                           {b->Broadcast(weights[k], type.width), vectors[k], sum});
    return sum;
}

}  // namespace

RValue Lowerer::Mul(const RValue& given_left, const RValue& given_right, const Type* type) {
    const ScalarKind kind = type->scalar;
    // Both operands take the scalar kind of the result before anything is multiplied, so an int
    // matrix times a float vector is computed in float. Where WithScalar gives no type, the
    // operand is used as it is.
    const auto retyped = [&](const RValue& value) {
        const Type* as = types_->WithScalar(value.type, kind);
        return as ? Convert(value, as) : value;
    };
    const RValue left = retyped(given_left);
    const RValue right = retyped(given_right);
    const Type* a = left.type;
    const Type* b = right.type;
    // An operand with one component scales the other. Both are converted to the full result type
    // first, so that ZipParts can multiply matching parts.
    if (a->ComponentCount() == 1 || b->ComponentCount() == 1)
        return ZipParts(ir::Op::kMul, Convert(left, type), Convert(right, type), type);
    const ir::Scalar scalar = IrScalar(kind);
    RValue result;
    result.type = type;
    const bool a_matrix = a->cls == TypeClass::kMatrix;
    const bool b_matrix = b->cls == TypeClass::kMatrix;
    if (!a_matrix && !b_matrix) {
        // The longer vector is cut to the shorter one: a float4 times a float3 is a
        // three-component dot.
        const uint8_t n = static_cast<uint8_t>(std::min(a->cols, b->cols));
        const ir::ValueId x = b_.Swizzle(Single(left), IrBuilder::kIdentity, n);
        const ir::ValueId y = b_.Swizzle(Single(right), IrBuilder::kIdentity, n);
        result.parts.push_back(b_.Intrinsic(ir::Intrinsic::kDot, {scalar, 1}, {x, y}), &spill_);
        return result;
    }
    if (!a_matrix) {
        // row vector * matrix: one dot per column, or the rows weighted by v.
        const uint8_t n = static_cast<uint8_t>(std::min<uint32_t>(a->cols, b->rows));
        const ir::ValueId v = b_.Swizzle(Single(left), IrBuilder::kIdentity, n);
        // Columns that are already whole vectors can each be dotted with v. When rows are held,
        // the sum over k of v[k] * row k gives the same vector without gathering any column.
        if (right.columns) {
            ir::ValueId dots[4];
            for (uint8_t c = 0; c < b->cols; ++c)
                dots[c] = b_.Intrinsic(ir::Intrinsic::kDot, {scalar, 1},
                                       {v, b_.Swizzle(right.parts[c], IrBuilder::kIdentity, n)});
            result.parts.push_back(b_.Construct({scalar, b->cols}, dots, b->cols), &spill_);
            return result;
        }
        ir::ValueId weights[4];
        for (uint8_t k = 0; k < n; ++k) weights[k] = b_.Component(v, k);
        result.parts.push_back(WeightedSum(&b_, weights, right.parts.begin(), n), &spill_);
        return result;
    }
    if (!b_matrix) {
        // matrix * column vector: one dot per row, or the columns weighted by v.
        const uint8_t n = static_cast<uint8_t>(std::min<uint32_t>(a->cols, b->cols));
        const ir::ValueId v = b_.Swizzle(Single(right), IrBuilder::kIdentity, n);
        // The mirror of the case above: rows are dotted with v, while columns are scaled by v's
        // components and added.
        if (!left.columns) {
            ir::ValueId dots[4];
            for (uint8_t r = 0; r < a->rows; ++r)
                dots[r] = b_.Intrinsic(ir::Intrinsic::kDot, {scalar, 1},
                                       {b_.Swizzle(left.parts[r], IrBuilder::kIdentity, n), v});
            result.parts.push_back(b_.Construct({scalar, a->rows}, dots, a->rows), &spill_);
            return result;
        }
        ir::ValueId weights[4];
        for (uint8_t k = 0; k < n; ++k) weights[k] = b_.Component(v, k);
        result.parts.push_back(WeightedSum(&b_, weights, left.parts.begin(), n), &spill_);
        return result;
    }
    // matrix * matrix
    const uint32_t n = std::min<uint32_t>(a->cols, b->rows);
    // Two matrices held as columns give a product held as columns, so neither has to be regrouped.
    // The flag must be set on the result, or its parts would be read as rows.
    if (left.columns && right.columns) {
        // Column j of the product weighs A's columns by B's column j.
        result.columns = true;
        for (uint8_t j = 0; j < b->cols; ++j) {
            ir::ValueId weights[4];
            for (uint8_t k = 0; k < n; ++k) weights[k] = b_.Component(right.parts[j], k);
            result.parts.push_back(WeightedSum(&b_, weights, left.parts.begin(), n), &spill_);
        }
        return result;
    }
    // Any other pairing is brought to rows on both sides. Row i of the product is the sum over k
    // of A[i][k] * B's row k: a 3x4 times a 4x2 uses four weights per row and gives three rows of
    // two.
    const RValue a_rows = Rows(left);
    const RValue b_rows = Rows(right);
    for (uint8_t i = 0; i < a->rows; ++i) {
        ir::ValueId weights[4];
        for (uint8_t k = 0; k < n; ++k) weights[k] = b_.Component(a_rows.parts[i], k);
        result.parts.push_back(WeightedSum(&b_, weights, b_rows.parts.begin(), n), &spill_);
    }
    return result;
}

RValue Lowerer::Determinant(const RValue& matrix) {
    const Type* type = matrix.type;
    const Type* result_type = ScalarType(ScalarKind::kFloat);
    // A value that is not a matrix is its own determinant, converted to float.
    if (type->cls != TypeClass::kMatrix) return Convert(matrix, result_type);
    // Windows takes the leading square of a non-square matrix.
    const uint8_t n = std::min(type->rows, type->cols);
    const RValue rows = Rows(Convert(matrix, types_->WithScalar(type, ScalarKind::kFloat)));
    const ir::Type scalar{ir::Scalar::kFloat, 1};
    // The rows keep their full width, so this swizzle is what cuts them down to the wanted
    // columns.
    const auto row = [&](uint8_t r, const uint8_t* columns, uint8_t count) {
        return b_.Swizzle(rows.parts[r], columns, count);
    };
    // The triple product r0 . (r1 x r2), which equals the 3x3 determinant of those rows over the
    // three given columns.
    const auto det3 = [&](uint8_t r0, uint8_t r1, uint8_t r2, const uint8_t* columns) {
        const ir::Type vec3{ir::Scalar::kFloat, 3};
        const ir::ValueId cross =
            b_.Intrinsic(ir::Intrinsic::kCross, vec3, {row(r1, columns, 3), row(r2, columns, 3)});
        return b_.Intrinsic(ir::Intrinsic::kDot, scalar, {row(r0, columns, 3), cross});
    };
    switch (n) {
        case 1: return Scalar(result_type, b_.Component(rows.parts[0], 0));
        case 2: {
            // For the rows (1, 2) and (3, 4) the products are (1*4, 2*3) = (4, 6), and the
            // subtraction gives -2.
            const uint8_t ad[2] = {0, 1};
            const uint8_t cb[2] = {1, 0};
            // a*d - b*c as (a, b) * (d, c), then x - y.
            const ir::ValueId products = b_.Binary(ir::Op::kMul, row(0, ad, 2), row(1, cb, 2));
            return Scalar(result_type, b_.Binary(ir::Op::kSub, b_.Component(products, 0),
                                                 b_.Component(products, 1)));
        }
        case 3: return Scalar(result_type, det3(0, 1, 2, IrBuilder::kIdentity));
        default: {
            // Cofactors along the first row, each minor a 3x3 of the other rows.
            static const uint8_t kMinorColumns[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
            ir::ValueId minors[4];
            // Entry j of the table leaves out column j, and rows 1 to 3 leave out row 0, so
            // minors[j] belongs to element j of the first row.
            for (uint8_t j = 0; j < 4; ++j) minors[j] = det3(1, 2, 3, kMinorColumns[j]);
            const ir::ValueId cofactors = b_.Construct({ir::Scalar::kFloat, 4}, minors, 4);
            ir::ConstantValue signs;
            signs.type = {ir::Scalar::kFloat, 4};
            const float values[4] = {1, -1, 1, -1};
            // The constant stores raw bits, so the floats are copied byte for byte; a plain
            // assignment would convert the numbers instead.
            for (int i = 0; i < 4; ++i) std::memcpy(&signs.bits[i], &values[i], 4);
            const ir::ValueId signed_cofactors =
                b_.Binary(ir::Op::kMul, cofactors, b_.Constant(signs));
            // The signs alternate along the row, so this dot is m00*M0 - m01*M1 + m02*M2 - m03*M3.
            return Scalar(result_type, b_.Intrinsic(ir::Intrinsic::kDot, scalar,
                                                    {rows.parts[0], signed_cofactors}));
        }
    }
}

}  // namespace hlsl::lower
