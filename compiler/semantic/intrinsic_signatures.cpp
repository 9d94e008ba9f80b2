// The shapes each intrinsic takes, and the conversions of its arguments to
// the exact types the operation is done in (see intrinsics.h).
#include <algorithm>

#include "semantic/analysis.h"

namespace hlsl::semantic {

namespace {

// Results of float-only intrinsics: half and double stay, the rest is float.
ScalarKind FloatKind(ScalarKind kind) {
    // Relies on the order of ScalarKind, where the bool and integer kinds come before kHalf. An
    // int becomes float, while a double stays double.
    return kind < ScalarKind::kHalf ? ScalarKind::kFloat : kind;
}

std::string Quoted(IntrinsicId id) { return std::string("'") + IntrinsicName(id) + "'"; }

}  // namespace

// Both bounds are inclusive. The signature checks index call.arguments directly, so this has to
// succeed before they run. Bounds of 2 and 3 read "2 or 3 arguments", 1 and 4 read "1 to 4
// arguments".
bool Analysis::RequireArgumentCount(CallExpr& call, size_t least, size_t most) {
    const size_t count = call.arguments.size();
    if (count >= least && count <= most) return true;
    std::string expected = std::to_string(least);
    if (most != least)
        expected +=
            most == least + 1 ? " or " + std::to_string(most) : " to " + std::to_string(most);
    Error(call.callee_where, "'" + call.callee + "' takes " + expected +
                                 (most == 1 ? " argument" : " arguments") + ", not " +
                                 std::to_string(count));
    return false;
}

// Works in two passes: the first finds the common kind and shape, the second casts the arguments
// to it, so a refusal leaves them unchanged. Arguments outside the given range are not touched. A
// float3, a float2 and an int meet at float2: the float3 is cut with a warning and the int is
// broadcast.
const Type* Analysis::Templated(CallExpr& call, size_t first, size_t count, bool float_result) {
    // One shape for all: scalars broadcast; vectors meet at the shortest,
    // matrices at the smallest in each dimension; vectors and matrices do not mix.
    ScalarKind kind = ScalarKind::kBool;
    const Type* vector = nullptr;
    const Type* matrix = nullptr;
    // Four is the largest dimension of a matrix, so the first matrix replaces these values with
    // its own size or leaves them equal to it.
    uint32_t rows = 4;
    uint32_t cols = 4;
    bool truncated = false;
    for (size_t i = first; i < first + count; ++i) {
        const Type* t = call.arguments[i]->type;
        if (!t->IsNumeric()) {
            Error(call.arguments[i]->where,
                  "'" + call.callee + "' needs numeric arguments, not '" + TypeName(t) + "'");
            return types_->Error();
        }
        // Relies on ScalarKind being ordered so that the larger value is the kind both operands
        // convert to.
        kind = std::max(kind, t->scalar);
        if (t->cls == TypeClass::kScalar) continue;
        if (t->cls == TypeClass::kVector) {
            // Comparing with the shortest vector so far is enough: as soon as two lengths differ,
            // one of them differs from that minimum.
            if (vector && vector->cols != t->cols) truncated = true;
            if (!vector || t->cols < vector->cols) vector = t;
        } else {
            // Each dimension shrinks separately, so the common size may belong to none of the
            // arguments: a float4x3 and a float3x4 meet at 3x3. That is why the result is built
            // from rows and cols and not from a matrix seen here.
            if (matrix && (matrix->rows != t->rows || matrix->cols != t->cols)) truncated = true;
            matrix = t;
            rows = std::min<uint32_t>(rows, t->rows);
            cols = std::min<uint32_t>(cols, t->cols);
        }
        // Tested after each argument, so the mix is caught whichever of the two comes first. It
        // also ensures that vector and matrix are not both set below.
        if (vector && matrix) {
            Error(call.callee_where, "'" + call.callee + "' cannot combine '" + TypeName(vector) +
                                         "' and '" + TypeName(matrix) + "'");
            return types_->Error();
        }
    }
    // Bools compute as ints where the kind is kept.
    kind = float_result ? FloatKind(kind) : kind == ScalarKind::kBool ? ScalarKind::kInt : kind;
    // Starts as a scalar and is replaced if a vector or a matrix was seen. The matrix is requested
    // as not row-major, whatever the layout of the arguments.
    const Type* result = types_->Scalar(kind);
    if (vector) result = types_->Vector(kind, vector->cols);
    if (matrix) result = types_->Matrix(kind, rows, cols, false);
    if (truncated) WarnTruncation(call.callee_where);
    for (size_t i = first; i < first + count; ++i) {
        ExprPtr& argument = call.arguments[i];
        // The shared shape's own truncation was reported once, above.
        if (argument->type != result) WrapCast(argument, result);
    }
    return result;
}

// Like Templated, but matrices are refused, as the operations using it work on whole vectors. A
// dot of a float4 and a float3 is done in float3, with a truncation warning; scalars are broadcast
// to the vector's size.
const Type* Analysis::VectorArguments(CallExpr& call, size_t first, size_t count,
                                      bool float_result) {
    ScalarKind kind = ScalarKind::kBool;
    uint32_t size = 0;
    bool truncated = false;
    for (size_t i = first; i < first + count; ++i) {
        const Type* t = call.arguments[i]->type;
        if (!t->IsNumeric() || t->cls == TypeClass::kMatrix) {
            Error(call.arguments[i]->where,
                  "'" + call.callee + "' needs vectors, not '" + TypeName(t) + "'");
            return types_->Error();
        }
        kind = std::max(kind, t->scalar);
        // Scalars add their kind but no size, so they never shorten a vector.
        if (t->cls != TypeClass::kVector) continue;
        if (size && size != t->cols) truncated = true;
        if (!size || t->cols < size) size = t->cols;
    }
    if (float_result) kind = FloatKind(kind);
    // Has an effect only when the kind is kept, because FloatKind has already turned a bool into
    // float.
    if (kind == ScalarKind::kBool) kind = ScalarKind::kInt;
    // A size of zero means that no vector was seen, and the operation is then done on scalars.
    const Type* result = size ? types_->Vector(kind, size) : types_->Scalar(kind);
    if (truncated) WarnTruncation(call.callee_where);
    for (size_t i = first; i < first + count; ++i)
        if (call.arguments[i]->type != result) WrapCast(call.arguments[i], result);
    return result;
}

// Chooses the product from the classes of the operands: scaling, dot product, vector with matrix,
// or matrix with matrix. Vectors on the left act as rows and on the right as columns.
const Type* Analysis::CheckMul(CallExpr& call) {
    const Type* a = call.arguments[0]->type;
    const Type* b = call.arguments[1]->type;
    for (const Type* t : {a, b})
        if (!t->IsNumeric()) {
            Error(call.callee_where, "'mul' needs numeric arguments, not '" + TypeName(t) + "'");
            return types_->Error();
        }
    // The product is not forced to float: two int operands multiply as int, and two bool operands
    // as int too.
    ScalarKind kind = std::max(a->scalar, b->scalar);
    if (kind == ScalarKind::kBool) kind = ScalarKind::kInt;
    // Changes the scalar kind while keeping the operand's class and layout. For a vector only cols
    // matters, for a scalar neither size does.
    const auto shaped = [&](const Type* t, uint32_t rows, uint32_t cols) {
        return t->cls == TypeClass::kMatrix   ? types_->Matrix(kind, rows, cols, t->row_major)
               : t->cls == TypeClass::kVector ? types_->Vector(kind, cols)
                                              : types_->Scalar(kind);
    };
    const Type* to_a = nullptr;
    const Type* to_b = nullptr;
    const Type* result = nullptr;
    if (a->cls == TypeClass::kScalar || b->cls == TypeClass::kScalar) {
        // A scalar scales the other operand.
        to_a = shaped(a, a->rows, a->cols);
        to_b = shaped(b, b->rows, b->cols);
        result = a->cls == TypeClass::kScalar ? types_->WithScalar(to_b, kind) : to_a;
        // A scaled matrix keeps its layout as an operand, but the result is rebuilt as not
        // row-major, like the matrix product further down.
        if (result->cls == TypeClass::kMatrix)
            result = types_->Matrix(kind, result->rows, result->cols, false);
    } else {
        // The inner dimensions meet at the smaller one.
        const uint32_t b_inner = b->cls == TypeClass::kMatrix ? b->rows : b->cols;
        // For a vector, cols is its length, so it serves as the inner dimension on either side. In
        // mul(float3, float4x4) the inner size is min(3, 4) = 3: the matrix is cut to 3x4 and the
        // result is a float4.
        const uint32_t inner = std::min<uint32_t>(a->cols, b_inner);
        if (a->cls == TypeClass::kVector) {
            to_a = types_->Vector(kind, inner);
        } else {
            to_a = types_->Matrix(kind, a->rows, inner, a->row_major);
        }
        if (b->cls == TypeClass::kVector) {
            to_b = types_->Vector(kind, inner);
        } else {
            to_b = types_->Matrix(kind, inner, b->cols, b->row_major);
        }
        // The result takes the outer dimensions, which the cut above leaves alone: a float4x3
        // times a float3 gives a float4, and a float2x3 times a float3x4 gives a float2x4.
        if (a->cls == TypeClass::kVector && b->cls == TypeClass::kVector)
            result = types_->Scalar(kind);
        else if (a->cls == TypeClass::kVector)
            result = types_->Vector(kind, b->cols);
        else if (b->cls == TypeClass::kVector)
            result = types_->Vector(kind, a->rows);
        else
            result = types_->Matrix(kind, a->rows, b->cols, false);
    }
    // The operands are converted last, because the target shape of each depends on the size of the
    // other.
    Coerce(call.arguments[0], to_a);
    Coerce(call.arguments[1], to_b);
    return result;
}

// Expects arguments that already have types, converts them in place as the signature asks, and
// returns the type of the result. The helpers report their own errors and return the error type,
// which the cases below pass on by testing IsNumeric before they derive another type.
const Type* Analysis::CheckIntrinsic(CallExpr& call, const IntrinsicInfo& info) {
    if (RefuseUnavailableIntrinsic(call, info)) return types_->Error();
    if (!RequireArgumentCount(call, info.least, info.most)) return types_->Error();
    const IntrinsicId id = info.id;
    // Set after the two refusals above, so a refused call is not marked as an intrinsic.
    // RequireLiteralInitializer reads the target to tell intrinsics from user functions.
    call.target = CallExpr::Target::kIntrinsic;
    call.intrinsic = id;
    const bool float_result = info.elements == Elements::kFloat;
    const size_t count = call.arguments.size();
    switch (info.signature) {
        case Signature::kComponentwise: return Templated(call, 0, count, float_result);
        // The argument keeps its kind and the result is int in the same shape: a float3 gives an
        // int3.
        case Signature::kSign: {
            const Type* t = Templated(call, 0, 1, false);
            return t->IsNumeric() ? types_->WithScalar(t, ScalarKind::kInt) : t;
        }
        // The argument is converted to a floating kind first, then the result takes its shape with
        // bool components.
        case Signature::kTest: {
            const Type* t = Templated(call, 0, 1, true);
            return t->IsNumeric() ? BoolOfShape(t) : t;
        }
        case Signature::kReduce:
        case Signature::kClip: {
            const Type* t = call.arguments[0]->type;
            if (!t->IsNumeric()) {
                Error(call.arguments[0]->where,
                      Quoted(id) + " needs a numeric argument, not '" + TypeName(t) + "'");
                return types_->Error();
            }
            // Neither signature converts its argument, since any numeric shape will do. A
            // reduction gives one bool however many components go in.
            if (info.signature == Signature::kReduce) return types_->Scalar(ScalarKind::kBool);
            // A clip has no value, so this mark is the trace it leaves on the function. The info
            // is null while the arguments of a compile expression are checked, hence the guard.
            if (function_.info) function_.info->has_effects = true;
            return types_->Void();
        }
        // Takes the scalar kind after conversion, not that of the first argument: a dot of an int3
        // and a float3 gives a float.
        case Signature::kDot: {
            const Type* t = VectorArguments(call, 0, count, float_result);
            return t->IsNumeric() ? types_->Scalar(t->scalar) : t;
        }
        case Signature::kVector: return VectorArguments(call, 0, count, true);
        case Signature::kRefract: return CheckRefract(call);
        case Signature::kCross: return CheckCross(call);
        case Signature::kLit: return CheckLit(call);
        // Fixed to float4 whatever the arguments are, and the first one that cannot be converted
        // ends the check.
        case Signature::kDst: {
            const Type* float4 = types_->Vector(ScalarKind::kFloat, 4);
            for (ExprPtr& argument : call.arguments)
                if (!Coerce(argument, float4)) return types_->Error();
            return float4;
        }
        case Signature::kMul: return CheckMul(call);
        case Signature::kTranspose: {
            const Type* t = call.arguments[0]->type;
            // A scalar is its own transpose. A vector is refused below, because its type does not
            // say whether it is a row or a column.
            if (t->cls == TypeClass::kScalar) return t;
            if (t->cls != TypeClass::kMatrix) {
                Error(call.arguments[0]->where,
                      "'transpose' needs a matrix, not '" + TypeName(t) + "'");
                return types_->Error();
            }
            // The sizes change places, so a float4x3 gives a float3x4. The argument itself needs
            // no cast.
            return types_->Matrix(t->scalar, t->cols, t->rows, false);
        }
        case Signature::kDeterminant: return CheckDeterminant(call);
        case Signature::kOutParts: return CheckOutParts(call, id, float_result);
        case Signature::kColorToUbyte4:
            if (!Coerce(call.arguments[0], types_->Vector(ScalarKind::kFloat, 4)))
                return types_->Error();
            return types_->Vector(ScalarKind::kInt, 4);
        case Signature::kTexture: return CheckTextureIntrinsic(call, id);
        case Signature::kTextureMethod: break;
    }
    return types_->Error();
}

// Only the first two arguments share a shape. The index is converted by itself and keeps its own
// floating kind, so it does not change the kind of the vectors.
const Type* Analysis::CheckRefract(CallExpr& call) {
    const Type* eta = call.arguments[2]->type;
    if (!eta->IsNumeric() || eta->cls == TypeClass::kMatrix) {
        Error(call.arguments[2]->where,
              "the index of 'refract' must be a scalar, not '" + TypeName(eta) + "'");
        return types_->Error();
    }
    const Type* t = VectorArguments(call, 0, 2, true);
    // Skipped when the vectors were refused, as t is then the error type that is returned.
    if (t->IsNumeric()) Coerce(call.arguments[2], types_->Scalar(FloatKind(eta->scalar)));
    return t;
}

const Type* Analysis::CheckCross(CallExpr& call) {
    // Starting at float makes bool and integer arguments compute as float, while a higher kind
    // still raises it.
    ScalarKind kind = ScalarKind::kFloat;
    for (const ExprPtr& argument : call.arguments) {
        const Type* t = argument->type;
        // Vectors shorter than three are refused, since nothing could fill the gap. A float4
        // passes and is converted to three components, and so does a scalar.
        if (!t->IsNumeric() || t->cls == TypeClass::kMatrix ||
            (t->cls == TypeClass::kVector && t->cols < 3)) {
            Error(argument->where, "'cross' needs float3 arguments, not '" + TypeName(t) + "'");
            return types_->Error();
        }
        kind = std::max(kind, t->scalar);
    }
    // The name gives the shape only; the components have the kind found above.
    const Type* float3 = types_->Vector(kind, 3);
    Coerce(call.arguments[0], float3);
    Coerce(call.arguments[1], float3);
    return float3;
}

const Type* Analysis::CheckLit(CallExpr& call) {
    const Type* float1 = types_->Scalar(ScalarKind::kFloat);
    for (ExprPtr& argument : call.arguments) {
        const Type* t = argument->type;
        // Testing cols as well as the class lets a vector of one component through; it is then
        // converted to a plain scalar.
        if (!t->IsNumeric() || t->cls == TypeClass::kMatrix || t->cols != 1) {
            Error(argument->where, "'lit' needs scalar arguments, not '" + TypeName(t) + "'");
            return types_->Error();
        }
        Coerce(argument, float1);
    }
    return types_->Vector(ScalarKind::kFloat, 4);
}

const Type* Analysis::CheckDeterminant(CallExpr& call) {
    const Type* t = call.arguments[0]->type;
    if (t->cls != TypeClass::kScalar && t->cls != TypeClass::kMatrix) {
        Error(call.arguments[0]->where, "'determinant' needs a matrix, not '" + TypeName(t) + "'");
        return types_->Error();
    }
    // A matrix that is not square gives its leading square's determinant.
    const ScalarKind kind = FloatKind(t->scalar);
    // A float4x3 has size min(4, 3) = 3 and is cast to float3x3. The layout is kept, so a matrix
    // that is already square and of a floating kind needs no cast.
    const uint32_t size = std::min(t->rows, t->cols);
    const Type* square = types_->Matrix(kind, size, size, t->row_major);
    if (t != square) WrapCast(call.arguments[0], square);
    return types_->Scalar(kind);
}

// The first argument alone decides the type t of the operation; the others are places to write, so
// they are not brought to a common shape with it.
const Type* Analysis::CheckOutParts(CallExpr& call, IntrinsicId id, bool float_result) {
    const Type* t = Templated(call, 0, 1, float_result);
    if (!t->IsNumeric()) return t;
    for (size_t i = 1; i < call.arguments.size(); ++i) {
        const Expr& out = *call.arguments[i];
        // The write is recorded before the argument is judged, so it is noted even if the argument
        // is then refused.
        NoteWrite(out);
        if (!RequireWritable(out, out.where, "an out argument", IntrinsicName(id)))
            return types_->Error();
        // The conversion runs outward, from the result to the variable, the reverse of an input
        // argument. The argument gets no cast around it here, as it names the place to be written.
        if (ClassifyImplicit(t, out.type) == Conversion::kImpossible) {
            Error(out.where, Quoted(id) + " gives a '" + TypeName(t) +
                                 "', which cannot be stored in '" + TypeName(out.type) + "'");
            return types_->Error();
        }
    }
    // The sincos intrinsic delivers its results through the out arguments alone; the others also
    // return a value of the input's converted type.
    return id == IntrinsicId::kSincos ? types_->Void() : t;
}

}  // namespace hlsl::semantic
