// Intrinsics with Direct3D's meaning: where GLSL's builtin of the same name
// differs (or is undefined where Direct3D is not) the formula is spelt out.
#include <algorithm>
#include <cstring>

#include "emit/glsl_function.h"

namespace hlsl::glsl {

namespace {

using ir::Intrinsic;
using ir::Scalar;
using ir::Type;

// Builtins whose GLSL meaning is Direct3D's, and helpers that give it.
const char* CalledAs(Intrinsic intrinsic, Helper* helper) {
    switch (intrinsic) {
        case Intrinsic::kFloor: return "floor(";
        case Intrinsic::kCeil: return "ceil(";
        case Intrinsic::kTrunc: return "trunc(";
        case Intrinsic::kSqrt: return "sqrt(";
        case Intrinsic::kRsqrt: return "inversesqrt(";
        case Intrinsic::kExp: return "exp(";
        case Intrinsic::kExp2: return "exp2(";
        case Intrinsic::kLog: return "log(";
        case Intrinsic::kLog2: return "log2(";
        case Intrinsic::kSin: return "sin(";
        case Intrinsic::kCos: return "cos(";
        case Intrinsic::kTan: return "tan(";
        case Intrinsic::kAtan: return "atan(";
        case Intrinsic::kSinh: return "sinh(";
        case Intrinsic::kCosh: return "cosh(";
        case Intrinsic::kNormalize: return "normalize(";
        case Intrinsic::kDdx: return "dFdx(";
        case Intrinsic::kDdy: return "dFdy(";
        case Intrinsic::kFwidth: return "fwidth(";
        case Intrinsic::kMin: return "min(";
        case Intrinsic::kMax: return "max(";
        case Intrinsic::kCross: return "cross(";
        case Intrinsic::kReflect: return "reflect(";
        case Intrinsic::kFaceforward: return "faceforward(";
        case Intrinsic::kAcos: *helper = Helper::kAcos; return "fx_acos(";
        case Intrinsic::kAsin: *helper = Helper::kAsin; return "fx_asin(";
        case Intrinsic::kAtan2: *helper = Helper::kAtan2; return "fx_atan2(";
        case Intrinsic::kTanh: *helper = Helper::kTanh; return "fx_tanh(";
        case Intrinsic::kSmoothstep: *helper = Helper::kSmoothstep; return "fx_smoothstep(";
        default: return nullptr;
    }
}

// The whole exponent 1 to 4 that every component of `constant` is, or 0.
int SmallWholeExponent(const ir::ConstantValue* constant) {
    if (!constant || constant->type.scalar != Scalar::kFloat) return 0;
    float first = 0;
    for (int i = 0; i < constant->type.width; ++i) {
        float f;
        std::memcpy(&f, &constant->bits[i], 4);
        if (i == 0) first = f;
        if (f != first) return 0;
    }
    for (int n = 1; n <= 4; ++n)
        if (first == static_cast<float>(n)) return n;
    return 0;
}

}  // namespace

void FunctionWriter::CallIntrinsic(const ir::Instruction& instruction, Out& o) {
    const Type result = TypeOf(instruction.result);
    const uint8_t width = result.width;
    const auto& operands = instruction.operands;
    if (operands.empty()) {
        Zero(result, o);
        return;
    }
    const Type first = TypeOf(operands[0]);
    const auto arg = [&](size_t i) { Operand(instruction, i, o); };
    const auto args = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < operands.size(); ++i) {
            if (i > from) o << ", ";
            arg(i);
        }
    };

    Helper helper = Helper::kCount;
    if (const char* called = CalledAs(instruction.intrinsic, &helper)) {
        if (helper != Helper::kCount) helpers_->Need(helper);
        o << called;
        args(0, operands.size());
        o << ')';
        return;
    }
    switch (instruction.intrinsic) {
        case Intrinsic::kAbs:
            if (first.scalar == Scalar::kUint) {
                arg(0);
                return;
            }
            o << "abs(";
            arg(0);
            o << ')';
            return;
        case Intrinsic::kSign: {
            const Type sign_type{first.scalar, width};
            Converted(sign_type, result, o, [&] {
                // A uint is never negative: its sign is whether it is not zero.
                if (first.scalar == Scalar::kUint && width == 1) {
                    o << "uint(";
                    arg(0);
                    o << " != 0u)";
                } else if (first.scalar == Scalar::kUint) {
                    o << TypeName(sign_type) << "(notEqual(";
                    arg(0);
                    o << ", " << TypeName(sign_type) << "(0u)))";
                } else {
                    o << "sign(";
                    arg(0);
                    o << ')';
                }
            });
            return;
        }
        case Intrinsic::kFrac:
            arg(0);
            o << " - floor(";
            arg(0);
            o << ')';
            return;
        // Half-way cases go up, as the add-and-floor Direct3D computes.
        case Intrinsic::kRound:
            o << "floor(";
            arg(0);
            o << " + 0.5)";
            return;
        case Intrinsic::kRcp:
            o << "1.0 / ";
            arg(0);
            return;
        case Intrinsic::kLog10:
            o << "log2(";
            arg(0);
            o << ") * 0.30103";
            return;
        case Intrinsic::kPow: {
            // Small whole exponents multiply out (a negative base keeps its
            // sign); any other exponent raises the base's magnitude.
            const int times = operands.size() > 1 ? SmallWholeExponent(ConstantOf(operands[1])) : 0;
            if (times > 0) {
                for (int i = 0; i < times; ++i) {
                    if (i) o << " * ";
                    arg(0);
                }
                return;
            }
            o << "pow(abs(";
            arg(0);
            o << "), ";
            arg(1);
            o << ')';
            return;
        }
        case Intrinsic::kClamp:
            o << "min(max(";
            args(0, 2);
            o << "), ";
            arg(2);
            o << ')';
            return;
        case Intrinsic::kSaturate:
            o << "clamp(";
            arg(0);
            o << ", 0.0, 1.0)";
            return;
        case Intrinsic::kLerp:
            o << '(';
            arg(1);
            o << " - ";
            arg(0);
            o << ") * ";
            arg(2);
            o << " + ";
            arg(0);
            return;
        case Intrinsic::kStep:
            o << TypeName(result) << (width == 1 ? "(" : "(greaterThanEqual(");
            arg(1);
            o << (width == 1 ? " >= " : ", ");
            arg(0);
            o << (width == 1 ? ")" : "))");
            return;
        case Intrinsic::kFma:
        case Intrinsic::kMad:
            arg(0);
            o << " * ";
            arg(1);
            o << " + ";
            arg(2);
            return;
        case Intrinsic::kDot: {
            if (operands.size() != 2) break;
            const int n = std::max(first.width, TypeOf(operands[1]).width);
            if (width > 1) o << TypeName(result) << '(';
            Converted({first.scalar, 1}, {result.scalar, 1}, o, [&] {
                if (first.scalar == Scalar::kFloat && n > 1) {
                    o << "dot(";
                    Widened(operands[0], n, o);
                    o << ", ";
                    Widened(operands[1], n, o);
                    o << ')';
                    return;
                }
                o << '(';
                for (int i = 0; i < n; ++i) {
                    if (i) o << " + ";
                    Component(operands[0], i, o);
                    o << " * ";
                    Component(operands[1], i, o);
                }
                o << ')';
            });
            if (width > 1) o << ')';
            return;
        }
        case Intrinsic::kLength:
        case Intrinsic::kDistance: {
            const bool distance = instruction.intrinsic == Intrinsic::kDistance;
            if (distance && operands.size() != 2) break;
            const int n = std::max<int>(first.width, distance ? TypeOf(operands[1]).width : 1);
            if (width > 1) o << TypeName(result) << '(';
            o << (n == 1 ? "abs(" : "length(");
            Widened(operands[0], n, o);
            if (distance) {
                o << " - ";
                Widened(operands[1], n, o);
            }
            o << ')';
            if (width > 1) o << ')';
            return;
        }
        case Intrinsic::kRefract:
            if (operands.size() != 3) break;
            o << "refract(";
            args(0, 2);
            o << ", ";
            Component(operands[2], 0, o);
            o << ')';
            return;
        case Intrinsic::kIsNan:
        case Intrinsic::kIsInf:
        case Intrinsic::kIsFinite: {
            // On the bits, so that no fast-math assumption folds it away.
            const Intrinsic test = instruction.intrinsic;
            Converted({Scalar::kBool, width}, result, o, [&] {
                const auto bits = [&] {
                    o << "(floatBitsToUint(";
                    arg(0);
                    o << ") & ";
                    if (width > 1) o << TypeName(Scalar::kUint, width) << '(';
                    o << "0x7fffffffu";
                    if (width > 1) o << ')';
                    o << ')';
                };
                const auto infinity = [&] {
                    if (width > 1) o << TypeName(Scalar::kUint, width) << '(';
                    o << "0x7f800000u";
                    if (width > 1) o << ')';
                };
                if (width == 1) {
                    o << '(';
                    bits();
                    o << (test == Intrinsic::kIsNan   ? " > "
                          : test == Intrinsic::kIsInf ? " == "
                                                      : " < ");
                    infinity();
                    o << ')';
                    return;
                }
                o << (test == Intrinsic::kIsNan   ? "greaterThan("
                      : test == Intrinsic::kIsInf ? "equal("
                                                  : "lessThan(");
                bits();
                o << ", ";
                infinity();
                o << ')';
            });
            return;
        }
        case Intrinsic::kAny:
        case Intrinsic::kAll: {
            const int n = first.width;
            if (width > 1) o << TypeName(result) << '(';
            Converted({Scalar::kBool, 1}, {result.scalar, 1}, o, [&] {
                if (n > 1) o << (instruction.intrinsic == Intrinsic::kAny ? "any(" : "all(");
                if (first.scalar == Scalar::kBool) {
                    Read(operands[0], o);
                } else {
                    const std::string_view zero = ZeroLiteral(first.scalar);
                    if (n == 1) {
                        o << '(';
                        Read(operands[0], o);
                        o << " != " << zero << ')';
                    } else {
                        o << "notEqual(";
                        Read(operands[0], o);
                        o << ", " << TypeName(first.scalar, n) << '(' << zero << "))";
                    }
                }
                if (n > 1) o << ')';
            });
            if (width > 1) o << ')';
            return;
        }
        case Intrinsic::kLdexp: {
            if (operands.size() != 2) break;
            arg(0);
            o << " * exp2(";
            Converted({TypeOf(operands[1]).scalar, width}, {Scalar::kFloat, width}, o,
                      [&] { arg(1); });
            o << ')';
            return;
        }
        case Intrinsic::kFmod:
            arg(0);
            o << " - ";
            arg(1);
            o << " * trunc(";
            arg(0);
            o << " / ";
            arg(1);
            o << ')';
            return;
        default: break;
    }
    Zero(result, o);
}

}  // namespace hlsl::glsl
