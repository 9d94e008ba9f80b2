// Intrinsics with Direct3D's meaning: the table (semantic/intrinsics.cpp) names
// the GLSL builtin or helper where one means the same; where GLSL's builtin
// differs (or is undefined where Direct3D is not) the formula is spelt out.
#include <algorithm>
#include <cstring>

#include "emit/glsl_function.h"
#include "semantic/intrinsics.h"

namespace hlsl::emit {

namespace {

using ir::Intrinsic;
using ir::Scalar;
using ir::Type;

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

    // A builtin (or helper) of Direct3D's meaning, as the table names it.
    const IntrinsicInfo* info = InfoOf(instruction.intrinsic);
    if (info && info->glsl) {
        if (info->helper != Helper::kCount) helpers_->Need(info->helper);
        o << info->glsl << '(';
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

}  // namespace hlsl::emit
