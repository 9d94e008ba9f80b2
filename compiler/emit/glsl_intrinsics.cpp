// Intrinsics with Direct3D's meaning: where GLSL's builtin of the same name
// differs (or is undefined where Direct3D is not) the formula is spelt out.
#include <cstring>

#include "emit/glsl_function.h"
#include "emit/glsl_text.h"

namespace hlsl::glsl {

namespace {

using ir::Intrinsic;
using ir::Scalar;
using ir::Type;

std::string Call(const std::string& function, std::initializer_list<std::string> arguments) {
    std::string text = function + "(";
    bool first = true;
    for (const std::string& argument : arguments) {
        text += (first ? "" : ", ") + argument;
        first = false;
    }
    return text + ")";
}

const char* SameNamed(Intrinsic intrinsic) {
    switch (intrinsic) {
        case Intrinsic::kFloor: return "floor";
        case Intrinsic::kCeil: return "ceil";
        case Intrinsic::kTrunc: return "trunc";
        case Intrinsic::kSqrt: return "sqrt";
        case Intrinsic::kRsqrt: return "inversesqrt";
        case Intrinsic::kExp: return "exp";
        case Intrinsic::kExp2: return "exp2";
        case Intrinsic::kLog: return "log";
        case Intrinsic::kLog2: return "log2";
        case Intrinsic::kSin: return "sin";
        case Intrinsic::kCos: return "cos";
        case Intrinsic::kTan: return "tan";
        case Intrinsic::kAtan: return "atan";
        case Intrinsic::kSinh: return "sinh";
        case Intrinsic::kCosh: return "cosh";
        case Intrinsic::kNormalize: return "normalize";
        case Intrinsic::kDdx: return "dFdx";
        case Intrinsic::kDdy: return "dFdy";
        case Intrinsic::kFwidth: return "fwidth";
        case Intrinsic::kMin: return "min";
        case Intrinsic::kMax: return "max";
        case Intrinsic::kCross: return "cross";
        case Intrinsic::kReflect: return "reflect";
        case Intrinsic::kFaceforward: return "faceforward";
        default: return nullptr;
    }
}

struct HelperCall {
    Intrinsic intrinsic;
    Helper helper;
    const char* name;
};

constexpr HelperCall kHelperCalls[] = {
    {Intrinsic::kAcos, Helper::kAcos, "fx_acos"},
    {Intrinsic::kAsin, Helper::kAsin, "fx_asin"},
    {Intrinsic::kAtan2, Helper::kAtan2, "fx_atan2"},
    {Intrinsic::kTanh, Helper::kTanh, "fx_tanh"},
    {Intrinsic::kSmoothstep, Helper::kSmoothstep, "fx_smoothstep"},
};

// The whole positive exponent `value` is made of, when it is 1 to 4 in every component.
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

std::string FunctionWriter::IntrinsicExpression(const ir::Instruction& instruction) {
    const Type result = TypeOf(instruction.result);
    const int width = result.width;
    const auto& operands = instruction.operands;
    if (operands.empty()) return TypeName(result) + "(0)";
    const Type first = TypeOf(operands[0]);
    const auto arg = [&](size_t i) { return Operand(instruction, i); };
    const Intrinsic intrinsic = instruction.intrinsic;

    for (const HelperCall& call : kHelperCalls) {
        if (call.intrinsic != intrinsic) continue;
        helpers_->Need(call.helper);
        std::string text = std::string(call.name) + "(";
        for (size_t i = 0; i < operands.size(); ++i) text += (i ? ", " : "") + arg(i);
        return text + ")";
    }
    if (const char* name = SameNamed(intrinsic)) {
        std::string text = std::string(name) + "(";
        for (size_t i = 0; i < operands.size(); ++i) text += (i ? ", " : "") + arg(i);
        return text + ")";
    }
    switch (intrinsic) {
        case Intrinsic::kAbs: return first.scalar == Scalar::kUint ? arg(0) : Call("abs", {arg(0)});
        case Intrinsic::kSign: {
            const Type sign_type{first.scalar, static_cast<uint8_t>(width)};
            // A uint is never negative: its sign is whether it is not zero.
            std::string sign = Call("sign", {Widened(operands[0], width)});
            if (first.scalar == Scalar::kUint)
                sign = width == 1 ? "uint(" + arg(0) + " != 0u)"
                                  : TypeName(sign_type) + "(" +
                                        Call("notEqual", {arg(0), TypeName(sign_type) + "(0u)"}) + ")";
            return ConvertExpression(sign, sign_type, result);
        }
        case Intrinsic::kFrac: return arg(0) + " - floor(" + arg(0) + ")";
        // Half-way cases go up, as the add-and-floor Direct3D computes.
        case Intrinsic::kRound: return "floor(" + arg(0) + " + 0.5)";
        case Intrinsic::kRcp: return "1.0 / " + arg(0);
        case Intrinsic::kLog10: return "log2(" + arg(0) + ") * 0.30103";
        case Intrinsic::kPow: {
            // Small whole exponents multiply out (a negative base keeps its
            // sign); any other exponent raises the base's magnitude.
            const ir::ValueId exponent = operands.size() > 1 ? operands[1] : operands[0];
            const int times =
                SmallWholeExponent(exponent < constants_.size() ? constants_[exponent] : nullptr);
            if (times > 0) {
                std::string product = arg(0);
                for (int i = 1; i < times; ++i) product += " * " + arg(0);
                return product;
            }
            return Call("pow", {"abs(" + arg(0) + ")", arg(1)});
        }
        case Intrinsic::kClamp: return Call("min", {Call("max", {arg(0), arg(1)}), arg(2)});
        case Intrinsic::kSaturate: return Call("clamp", {arg(0), "0.0", "1.0"});
        case Intrinsic::kLerp: return "(" + arg(1) + " - " + arg(0) + ") * " + arg(2) + " + " + arg(0);
        case Intrinsic::kStep: {
            const std::string test = width == 1 ? "(" + arg(1) + " >= " + arg(0) + ")"
                                                : Call("greaterThanEqual", {arg(1), arg(0)});
            return TypeName(result) + "(" + test + ")";
        }
        case Intrinsic::kFma:
        case Intrinsic::kMad: return arg(0) + " * " + arg(1) + " + " + arg(2);
        case Intrinsic::kDot: {
            if (operands.size() != 2) break;
            const int n = std::max(first.width, TypeOf(operands[1]).width);
            std::string dot;
            if (first.scalar == Scalar::kFloat && n > 1) {
                dot = Call("dot", {Widened(operands[0], n), Widened(operands[1], n)});
            } else {
                for (int i = 0; i < n; ++i)
                    dot += (i ? " + " : "") + Component(operands[0], i) + " * " +
                           Component(operands[1], i);
                dot = "(" + dot + ")";
            }
            const std::string scalar = ConvertExpression(dot, {first.scalar, 1}, {result.scalar, 1});
            return width == 1 ? scalar : TypeName(result) + "(" + scalar + ")";
        }
        case Intrinsic::kLength:
        case Intrinsic::kDistance: {
            const bool distance = intrinsic == Intrinsic::kDistance;
            if (distance && operands.size() != 2) break;
            const int n = std::max(first.width, distance ? TypeOf(operands[1]).width : uint8_t{1});
            const std::string a = Widened(operands[0], n);
            const std::string v = distance ? "(" + a + " - " + Widened(operands[1], n) + ")" : a;
            const std::string scalar = n == 1 ? Call("abs", {v}) : Call("length", {v});
            return width == 1 ? scalar : TypeName(result) + "(" + scalar + ")";
        }
        case Intrinsic::kRefract:
            if (operands.size() != 3) break;
            return Call("refract", {arg(0), arg(1), Component(operands[2], 0)});
        case Intrinsic::kIsNan:
        case Intrinsic::kIsInf:
        case Intrinsic::kIsFinite: {
            // On the bits, so that no fast-math assumption folds it away.
            const char* op = intrinsic == Intrinsic::kIsNan   ? (width == 1 ? " > " : "greaterThan")
                             : intrinsic == Intrinsic::kIsInf ? (width == 1 ? " == " : "equal")
                                                              : (width == 1 ? " < " : "lessThan");
            const std::string mask = width == 1 ? "0x7fffffffu" : TypeName(Scalar::kUint, width) + "(0x7fffffffu)";
            const std::string inf = width == 1 ? "0x7f800000u" : TypeName(Scalar::kUint, width) + "(0x7f800000u)";
            const std::string bits = "(floatBitsToUint(" + arg(0) + ") & " + mask + ")";
            const std::string test = width == 1 ? "(" + bits + op + inf + ")" : Call(op, {bits, inf});
            return ConvertExpression(test, {Scalar::kBool, static_cast<uint8_t>(width)}, result);
        }
        case Intrinsic::kAny:
        case Intrinsic::kAll: {
            const int n = first.width;
            std::string truth = Value(operands[0]);
            if (first.scalar != Scalar::kBool) {
                const std::string zero = ScalarLiteral(first.scalar, 0);
                truth = n == 1 ? "(" + truth + " != " + zero + ")"
                               : Call("notEqual", {truth, TypeName(first.scalar, n) + "(" + zero + ")"});
            }
            if (n > 1) truth = Call(intrinsic == Intrinsic::kAny ? "any" : "all", {truth});
            const std::string scalar = ConvertExpression(truth, {Scalar::kBool, 1}, {result.scalar, 1});
            return width == 1 ? scalar : TypeName(result) + "(" + scalar + ")";
        }
        case Intrinsic::kLdexp: {
            if (operands.size() != 2) break;
            const Type exponent{TypeOf(operands[1]).scalar, static_cast<uint8_t>(width)};
            return arg(0) + " * exp2(" +
                   ConvertExpression(arg(1), exponent, {Scalar::kFloat, static_cast<uint8_t>(width)}) +
                   ")";
        }
        case Intrinsic::kFmod:
            return arg(0) + " - " + arg(1) + " * trunc(" + arg(0) + " / " + arg(1) + ")";
        default: break;
    }
    return TypeName(result) + "(0)";
}

}  // namespace hlsl::glsl
