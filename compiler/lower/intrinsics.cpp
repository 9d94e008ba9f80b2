// The intrinsic functions: most map to the ir intrinsic of their table row,
// applied part by part (so matrices work component-wise); the rest expand here.
#include "semantic/intrinsics.h"

#include <algorithm>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

// The part an ir intrinsic gives for operands of type `operand`.
ir::Type PartType(Signature signature, ir::Type operand) {
    switch (signature) {
        case Signature::kTest: operand.scalar = ir::Scalar::kBool; break;
        case Signature::kDot: operand.width = 1; break;
        case Signature::kCross: operand.width = 3; break;
        default: break;
    }
    return operand;
}

}  // namespace

RValue Lowerer::LowerIntrinsic(const CallExpr* call) {
    const IntrinsicId id = call->intrinsic;
    const IntrinsicInfo& info = InfoOf(id);
    if (info.signature == Signature::kTexture || info.signature == Signature::kTextureMethod)
        return LowerTextureCall(call);
    const Type* type = call->type;
    const auto& arguments = call->arguments;
    const auto argument = [&](size_t i) {
        return i < arguments.size() ? Rows(LowerExpr(arguments[i].get())) : ZeroValue(type);
    };
    if (info.op != ir::Intrinsic::kCount) {
        // At most three operands; each part of a matrix is one call.
        RValue values[3];
        const size_t count = std::min<size_t>(arguments.size(), 3);
        for (size_t i = 0; i < count; ++i) values[i] = argument(i);
        b_.SetWhere(call->where);
        size_t parts = 0;
        for (size_t i = 0; i < count; ++i) {
            if (values[i].parts.empty()) return ZeroValue(type);
            parts = std::max(parts, values[i].parts.size());
        }
        if (parts == 0) return ZeroValue(type);
        const ir::Scalar first_kind = b_.TypeOf(values[0].parts[0]).scalar;
        const ir::Scalar operand_kind =
            info.elements == Elements::kNumeric && first_kind != ir::Scalar::kBool
                ? first_kind
                : ir::Scalar::kFloat;
        // The result in the kind it is computed in; mostly the call's type already.
        const ScalarKind result_kind =
            HlslScalar(info.signature == Signature::kTest ? ir::Scalar::kBool : operand_kind);
        const Type* natural =
            type->scalar == result_kind ? type : types_->WithScalar(type, result_kind);
        RValue result;
        result.type = natural ? natural : type;
        for (size_t p = 0; p < parts; ++p) {
            ir::ValueId operands[3];
            for (size_t i = 0; i < count; ++i)
                operands[i] = b_.Convert(values[i].parts[std::min(p, values[i].parts.size() - 1)],
                                         operand_kind);
            const ir::Type part = PartType(info.signature, b_.TypeOf(operands[0]));
            switch (count) {
                case 1:
                    result.parts.push_back(b_.Intrinsic(info.op, part, {operands[0]}), &spill_);
                    break;
                case 2:
                    result.parts.push_back(b_.Intrinsic(info.op, part, {operands[0], operands[1]}),
                                           &spill_);
                    break;
                default:
                    result.parts.push_back(
                        b_.Intrinsic(info.op, part, {operands[0], operands[1], operands[2]}),
                        &spill_);
                    break;
            }
        }
        return Convert(result, type);
    }
    switch (id) {
        case IntrinsicId::kMul: {
            const RValue left = LowerExpr(arguments[0].get());
            const RValue right = LowerExpr(arguments[1].get());
            b_.SetWhere(call->where);
            return Mul(left, right, type);
        }
        case IntrinsicId::kTranspose:
            return Convert(Transpose(LowerExpr(arguments[0].get())), type);
        case IntrinsicId::kDeterminant:
            return Convert(Determinant(LowerExpr(arguments[0].get())), type);
        case IntrinsicId::kAny:
        case IntrinsicId::kAll: {
            const RValue value = argument(0);
            const bool any = id == IntrinsicId::kAny;
            ir::ValueId result = ir::kNoValue;
            for (ir::ValueId part : value.parts) {
                const ir::ValueId test = b_.Convert(part, ir::Scalar::kBool);
                const ir::ValueId reduced =
                    b_.TypeOf(test).width == 1
                        ? test
                        : b_.Intrinsic(any ? ir::Intrinsic::kAny : ir::Intrinsic::kAll,
                                       {ir::Scalar::kBool, 1}, {test});
                result = result == ir::kNoValue
                             ? reduced
                             : b_.Binary(any ? ir::Op::kLogicalOr : ir::Op::kLogicalAnd, result,
                                         reduced);
            }
            if (result == ir::kNoValue) result = b_.Bool(!any);
            return Convert(Scalar(ScalarType(ScalarKind::kBool), result), type);
        }
        case IntrinsicId::kClip: {
            const RValue value = argument(0);
            ir::ValueId negative = ir::kNoValue;
            for (ir::ValueId part : value.parts) {
                const ir::Type t = b_.TypeOf(part);
                const ir::ValueId below = b_.Binary(ir::Op::kLess, part, b_.Zero(t));
                const ir::ValueId any =
                    t.width == 1
                        ? below
                        : b_.Intrinsic(ir::Intrinsic::kAny, {ir::Scalar::kBool, 1}, {below});
                negative =
                    negative == ir::kNoValue ? any : b_.Binary(ir::Op::kLogicalOr, negative, any);
            }
            if (negative != ir::kNoValue) b_.Discard(negative);
            program_->may_discard = true;
            return RValue{type, {}, false};
        }
        case IntrinsicId::kD3DCOLORtoUBYTE4: {
            // Windows' expansion: the colour's bytes in BGRA order, truncated.
            const RValue value = Convert(argument(0), VectorType(ScalarKind::kFloat, 4));
            static const uint8_t kBgra[4] = {2, 1, 0, 3};
            const ir::ValueId scaled = b_.Binary(ir::Op::kMul, b_.Swizzle(Single(value), kBgra, 4),
                                                 b_.Float(255.001953f, 4));
            return Convert(Scalar(VectorType(ScalarKind::kFloat, 4), scaled), type);
        }
        case IntrinsicId::kRadians:
        case IntrinsicId::kDegrees: {
            const RValue value = argument(0);
            const float factor = id == IntrinsicId::kRadians ? 0.0174532925f : 57.2957795f;
            RValue result;
            result.type = value.type;
            for (ir::ValueId part : value.parts)
                result.parts.push_back(
                    b_.Binary(ir::Op::kMul, part, b_.Float(factor, b_.TypeOf(part).width)),
                    &spill_);
            return Convert(result, type);
        }
        case IntrinsicId::kDst: {
            // Direct3D's distance vector: (1, a.y * b.y, a.z, b.w).
            const ir::ValueId a = Single(Convert(argument(0), VectorType(ScalarKind::kFloat, 4)));
            const ir::ValueId b = Single(Convert(argument(1), VectorType(ScalarKind::kFloat, 4)));
            const ir::ValueId parts[4] = {
                b_.Float(1.0f), b_.Binary(ir::Op::kMul, b_.Component(a, 1), b_.Component(b, 1)),
                b_.Component(a, 2), b_.Component(b, 3)};
            return Convert(Scalar(VectorType(ScalarKind::kFloat, 4),
                                  b_.Construct({ir::Scalar::kFloat, 4}, parts, 4)),
                           type);
        }
        case IntrinsicId::kLit: {
            const ir::ValueId n_dot_l =
                Single(Convert(argument(0), ScalarType(ScalarKind::kFloat)));
            const ir::ValueId n_dot_h =
                Single(Convert(argument(1), ScalarType(ScalarKind::kFloat)));
            const ir::ValueId power = Single(Convert(argument(2), ScalarType(ScalarKind::kFloat)));
            const ir::Type f1{ir::Scalar::kFloat, 1};
            const ir::ValueId zero = b_.Float(0.0f);
            const ir::ValueId diffuse = b_.Intrinsic(ir::Intrinsic::kMax, f1, {n_dot_l, zero});
            const ir::ValueId away =
                b_.Binary(ir::Op::kLogicalOr, b_.Binary(ir::Op::kLess, n_dot_l, zero),
                          b_.Binary(ir::Op::kLess, n_dot_h, zero));
            const ir::ValueId specular =
                b_.Select(away, zero, b_.Intrinsic(ir::Intrinsic::kPow, f1, {n_dot_h, power}));
            const ir::ValueId one = b_.Float(1.0f);
            const ir::ValueId parts[4] = {one, diffuse, specular, one};
            return Convert(Scalar(VectorType(ScalarKind::kFloat, 4),
                                  b_.Construct({ir::Scalar::kFloat, 4}, parts, 4)),
                           type);
        }
        case IntrinsicId::kSincos:
        case IntrinsicId::kModf:
        case IntrinsicId::kFrexp: {
            const RValue x = argument(0);
            std::vector<Target> outs;
            for (size_t i = 1; i < arguments.size(); ++i)
                outs.push_back(LowerTarget(arguments[i].get()));
            b_.SetWhere(call->where);
            const auto each = [&](auto&& f) {
                RValue result;
                result.type = x.type;
                for (ir::ValueId part : x.parts)
                    result.parts.push_back(f(part, b_.TypeOf(part)), &spill_);
                return result;
            };
            if (id == IntrinsicId::kSincos) {
                if (outs.size() == 2) {
                    WriteTarget(outs[0], each([&](ir::ValueId v, ir::Type t) {
                                    return b_.Intrinsic(ir::Intrinsic::kSin, t, {v});
                                }),
                                call->where);
                    WriteTarget(outs[1], each([&](ir::ValueId v, ir::Type t) {
                                    return b_.Intrinsic(ir::Intrinsic::kCos, t, {v});
                                }),
                                call->where);
                }
                return RValue{type, {}, false};
            }
            if (id == IntrinsicId::kModf) {
                // Both parts keep x's sign: trunc, not floor.
                const RValue whole = each([&](ir::ValueId v, ir::Type t) {
                    return t.scalar == ir::Scalar::kFloat
                               ? b_.Intrinsic(ir::Intrinsic::kTrunc, t, {v})
                               : v;
                });
                if (!outs.empty()) WriteTarget(outs[0], whole, call->where);
                RValue fraction = ZipParts(ir::Op::kSub, x, whole, x.type);
                return Convert(fraction, type);
            }
            // frexp: x = m * 2^e with 0.5 <= |m| < 1; 0 gives 0 and 0.
            const RValue exponent = each([&](ir::ValueId v, ir::Type t) {
                const ir::ValueId magnitude = b_.Intrinsic(ir::Intrinsic::kAbs, t, {v});
                const ir::ValueId e =
                    b_.Binary(ir::Op::kAdd,
                              b_.Intrinsic(ir::Intrinsic::kFloor, t,
                                           {b_.Intrinsic(ir::Intrinsic::kLog2, t, {magnitude})}),
                              b_.Float(1.0f, t.width));
                return b_.Select(b_.Binary(ir::Op::kEqual, v, b_.Zero(t)), b_.Zero(t), e);
            });
            if (!outs.empty()) WriteTarget(outs[0], exponent, call->where);
            RValue mantissa;
            mantissa.type = x.type;
            for (size_t p = 0; p < x.parts.size(); ++p) {
                const ir::Type t = b_.TypeOf(x.parts[p]);
                mantissa.parts.push_back(
                    b_.Binary(ir::Op::kMul, x.parts[p],
                              b_.Intrinsic(ir::Intrinsic::kExp2, t,
                                           {b_.Unary(ir::Op::kNeg, exponent.parts[p])})),
                    &spill_);
            }
            return Convert(mantissa, type);
        }
        default:
            // The table gives every other function an ir intrinsic.
            return ZeroValue(type);
    }
}

}  // namespace hlsl::lower
