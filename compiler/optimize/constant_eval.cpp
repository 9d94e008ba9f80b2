#include "optimize/constant_eval.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace hlsl::optimize {

namespace {

using ir::ConstantValue;
using ir::Intrinsic;
using ir::Op;
using ir::Scalar;
using ir::Type;

constexpr float kPi = 3.14159265358979f;
// The largest float below 2^31 and 2^32: where int and uint conversions saturate.
constexpr float kIntMaxFloat = 2147483520.0f;
constexpr float kUintMaxFloat = 4294967040.0f;

float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

int32_t AsInt(uint32_t bits) { return static_cast<int32_t>(bits); }

// Component i, a scalar operand standing for every component.
uint32_t Component(const ConstantValue& c, int i) { return c.bits[c.type.width == 1 ? 0 : i]; }
float FloatComponent(const ConstantValue& c, int i) { return AsFloat(Component(c, i)); }

int32_t FloatToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    if (f >= kIntMaxFloat) return static_cast<int32_t>(kIntMaxFloat);
    return static_cast<int32_t>(f);
}

uint32_t FloatToUint(float f) {
    if (!(f >= 0.0f)) return static_cast<uint32_t>(FloatToInt(f));
    if (f >= kUintMaxFloat) return static_cast<uint32_t>(kUintMaxFloat);
    return static_cast<uint32_t>(f);
}

ConstantValue Make(Type type) {
    ConstantValue c;
    c.type = type;
    return c;
}

// Applies `f(component)` -> bits to every component of the result.
template <class F>
ConstantValue Map(Type type, F&& f) {
    ConstantValue c = Make(type);
    for (int i = 0; i < type.width; ++i) c.bits[i] = f(i);
    return c;
}

bool IsIntegerExponent(float y, int limit) {
    return y == std::floor(y) && std::fabs(y) <= static_cast<float>(limit) && y != 0.0f;
}

// pow as the device computes it: small whole exponents multiply out (so a
// negative base keeps its sign), any other exponent takes the base's magnitude.
float Pow(float x, float y) {
    if (IsIntegerExponent(y, 4) && y > 0.0f) {
        float product = x;
        for (int i = 1; i < static_cast<int>(y); ++i) product *= x;
        return product;
    }
    return std::pow(std::fabs(x), y);
}

float Atan2(float y, float x) {
    // -0 counts as 0, and atan2(0, 0) is 0.
    if (y == 0.0f) return x < 0.0f ? kPi : 0.0f;
    return std::atan2(y, x);
}

float Fmod(float x, float y) { return x - y * std::trunc(x / y); }

float Saturate(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }

std::optional<float> FloatUnary(Intrinsic intrinsic, float x) {
    switch (intrinsic) {
        case Intrinsic::kAbs: return std::fabs(x);
        case Intrinsic::kFloor: return std::floor(x);
        case Intrinsic::kCeil: return std::ceil(x);
        case Intrinsic::kFrac: return x - std::floor(x);
        case Intrinsic::kRound: return std::floor(x + 0.5f);
        case Intrinsic::kTrunc: return std::trunc(x);
        case Intrinsic::kSqrt: return std::sqrt(x);
        case Intrinsic::kRsqrt: return 1.0f / std::sqrt(x);
        case Intrinsic::kRcp: return 1.0f / x;
        case Intrinsic::kExp: return std::exp(x);
        case Intrinsic::kExp2: return std::exp2(x);
        case Intrinsic::kLog: return std::log(x);
        case Intrinsic::kLog2: return std::log2(x);
        case Intrinsic::kLog10: return std::log10(x);
        case Intrinsic::kSin: return std::sin(x);
        case Intrinsic::kCos: return std::cos(x);
        case Intrinsic::kTan: return std::tan(x);
        case Intrinsic::kAsin: return std::asin(x);
        case Intrinsic::kAcos: return std::acos(x);
        case Intrinsic::kAtan: return std::atan(x);
        case Intrinsic::kSinh: return std::sinh(x);
        case Intrinsic::kCosh: return std::cosh(x);
        case Intrinsic::kTanh: return std::tanh(x);
        case Intrinsic::kSaturate: return Saturate(x);
        case Intrinsic::kDdx:
        case Intrinsic::kDdy:
        case Intrinsic::kFwidth: return 0.0f;  // a constant does not change across pixels
        default: return std::nullopt;
    }
}

std::optional<float> FloatBinary(Intrinsic intrinsic, float a, float b) {
    switch (intrinsic) {
        case Intrinsic::kAtan2: return Atan2(a, b);
        case Intrinsic::kPow: return Pow(a, b);
        // min and max of a NaN differ between GPUs.
        case Intrinsic::kMin:
            if (std::isnan(a) || std::isnan(b)) return std::nullopt;
            return a < b ? a : b;
        case Intrinsic::kMax:
            if (std::isnan(a) || std::isnan(b)) return std::nullopt;
            return a > b ? a : b;
        case Intrinsic::kStep: return b >= a ? 1.0f : 0.0f;
        case Intrinsic::kLdexp: return a * std::exp2(b);
        case Intrinsic::kFmod: return Fmod(a, b);
        default: return std::nullopt;
    }
}

std::optional<float> FloatTernary(Intrinsic intrinsic, float a, float b, float c) {
    switch (intrinsic) {
        case Intrinsic::kClamp:
            if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return std::nullopt;
            return std::fmin(std::fmax(a, b), c);
        case Intrinsic::kLerp: return (b - a) * c + a;
        case Intrinsic::kSmoothstep: {
            const float t = Saturate((c - a) / (b - a));
            return t * t * (3.0f - 2.0f * t);
        }
        case Intrinsic::kMad: {
            const float product = a * b;  // two roundings, as the emitted a * b + c
            return product + c;
        }
        default: return std::nullopt;
    }
}

std::optional<int32_t> IntIntrinsic(Intrinsic intrinsic, const std::vector<int32_t>& v) {
    const auto wrap = [](int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(x)); };
    switch (intrinsic) {
        case Intrinsic::kAbs: return wrap(v[0] < 0 ? -int64_t{v[0]} : v[0]);
        case Intrinsic::kSign: return v[0] > 0 ? 1 : v[0] < 0 ? -1 : 0;
        case Intrinsic::kMin:
            if (v.size() < 2) return std::nullopt;
            return v[0] < v[1] ? v[0] : v[1];
        case Intrinsic::kMax:
            if (v.size() < 2) return std::nullopt;
            return v[0] > v[1] ? v[0] : v[1];
        case Intrinsic::kClamp: {
            if (v.size() < 3) return std::nullopt;
            const int32_t low = v[0] > v[1] ? v[0] : v[1];
            return low < v[2] ? low : v[2];
        }
        default: return std::nullopt;
    }
}

float Dot(const ConstantValue& a, const ConstantValue& b) {
    float sum = FloatComponent(a, 0) * FloatComponent(b, 0);
    const int width = a.type.width > b.type.width ? a.type.width : b.type.width;
    for (int i = 1; i < width; ++i) sum += FloatComponent(a, i) * FloatComponent(b, i);
    return sum;
}

ConstantValue FloatVector(Type type, const float* values) {
    return Map(type, [&](int i) { return FloatBits(values[i]); });
}

std::optional<ConstantValue> GeometricIntrinsic(Intrinsic intrinsic, Type result,
                                                const std::vector<const ConstantValue*>& in) {
    const auto f = [&](size_t operand, int i) { return FloatComponent(*in[operand], i); };
    const int width = in[0]->type.width;
    float out[4] = {0, 0, 0, 0};
    switch (intrinsic) {
        case Intrinsic::kDot:
            if (in.size() != 2) return std::nullopt;
            return Map(result, [&](int) { return FloatBits(Dot(*in[0], *in[1])); });
        case Intrinsic::kLength:
            return Map(result, [&](int) { return FloatBits(std::sqrt(Dot(*in[0], *in[0]))); });
        case Intrinsic::kDistance: {
            if (in.size() != 2) return std::nullopt;
            float sum = 0.0f;
            for (int i = 0; i < width; ++i) {
                const float d = f(0, i) - f(1, i);
                sum = i == 0 ? d * d : sum + d * d;
            }
            return Map(result, [&](int) { return FloatBits(std::sqrt(sum)); });
        }
        case Intrinsic::kNormalize: {
            const float scale = 1.0f / std::sqrt(Dot(*in[0], *in[0]));
            for (int i = 0; i < width && i < 4; ++i) out[i] = f(0, i) * scale;
            return FloatVector(result, out);
        }
        case Intrinsic::kCross:
            if (in.size() != 2 || width != 3 || in[1]->type.width != 3) return std::nullopt;
            out[0] = f(0, 1) * f(1, 2) - f(0, 2) * f(1, 1);
            out[1] = f(0, 2) * f(1, 0) - f(0, 0) * f(1, 2);
            out[2] = f(0, 0) * f(1, 1) - f(0, 1) * f(1, 0);
            return FloatVector(result, out);
        case Intrinsic::kReflect: {
            if (in.size() != 2) return std::nullopt;
            const float d = 2.0f * Dot(*in[1], *in[0]);
            for (int i = 0; i < result.width; ++i) out[i] = f(0, i) - d * f(1, i);
            return FloatVector(result, out);
        }
        case Intrinsic::kFaceforward: {
            if (in.size() != 3) return std::nullopt;
            const bool keep = Dot(*in[2], *in[1]) < 0.0f;
            for (int i = 0; i < result.width; ++i) out[i] = keep ? f(0, i) : -f(0, i);
            return FloatVector(result, out);
        }
        default: return std::nullopt;
    }
}

bool IsFloatPredicate(Intrinsic intrinsic) {
    return intrinsic == Intrinsic::kIsNan || intrinsic == Intrinsic::kIsInf ||
           intrinsic == Intrinsic::kIsFinite;
}

std::optional<ConstantValue> EvaluateIntrinsic(Intrinsic intrinsic, Type result,
                                               const std::vector<const ConstantValue*>& in) {
    if (in.empty()) return std::nullopt;
    const Scalar operand_scalar = in[0]->type.scalar;
    if (intrinsic == Intrinsic::kAny || intrinsic == Intrinsic::kAll) {
        bool any = false, all = true;
        for (int i = 0; i < in[0]->type.width; ++i) {
            const uint32_t bits = in[0]->bits[i];
            const bool set = operand_scalar == Scalar::kFloat ? AsFloat(bits) != 0.0f : bits != 0;
            any |= set;
            all &= set;
        }
        const bool value = intrinsic == Intrinsic::kAny ? any : all;
        return Map(result,
                   [&](int) { return ConvertComponent(value, Scalar::kBool, result.scalar); });
    }
    if (IsFloatPredicate(intrinsic)) {
        if (operand_scalar != Scalar::kFloat) return std::nullopt;
        return Map(result, [&](int i) {
            const float x = FloatComponent(*in[0], i);
            const bool value = intrinsic == Intrinsic::kIsNan   ? std::isnan(x)
                               : intrinsic == Intrinsic::kIsInf ? std::isinf(x)
                                                                : std::isfinite(x);
            return ConvertComponent(value, Scalar::kBool, result.scalar);
        });
    }
    if (auto geometric = GeometricIntrinsic(intrinsic, result, in)) return geometric;
    if (intrinsic == Intrinsic::kSign) {
        // sign's result may be int while its operand is float.
        return Map(result, [&](int i) {
            int32_t s = 0;
            if (operand_scalar == Scalar::kFloat) {
                const float x = FloatComponent(*in[0], i);
                s = x > 0.0f ? 1 : x < 0.0f ? -1 : 0;
            } else if (operand_scalar == Scalar::kInt) {
                const int32_t x = AsInt(Component(*in[0], i));
                s = x > 0 ? 1 : x < 0 ? -1 : 0;
            } else {
                s = Component(*in[0], i) != 0;
            }
            return ConvertComponent(static_cast<uint32_t>(s), Scalar::kInt, result.scalar);
        });
    }
    if (result.scalar == Scalar::kInt && operand_scalar == Scalar::kInt) {
        ConstantValue c = Make(result);
        for (int i = 0; i < result.width; ++i) {
            std::vector<int32_t> args;
            for (const ConstantValue* operand : in) args.push_back(AsInt(Component(*operand, i)));
            const std::optional<int32_t> value = IntIntrinsic(intrinsic, args);
            if (!value) return std::nullopt;
            c.bits[i] = static_cast<uint32_t>(*value);
        }
        return c;
    }
    if (result.scalar != Scalar::kFloat || operand_scalar != Scalar::kFloat) return std::nullopt;
    ConstantValue c = Make(result);
    for (int i = 0; i < result.width; ++i) {
        std::optional<float> value;
        const auto f = [&](size_t operand) { return FloatComponent(*in[operand], i); };
        if (in.size() == 1) value = FloatUnary(intrinsic, f(0));
        if (in.size() == 2) value = FloatBinary(intrinsic, f(0), f(1));
        if (in.size() == 3) value = FloatTernary(intrinsic, f(0), f(1), f(2));
        if (!value) return std::nullopt;
        c.bits[i] = FloatBits(*value);
    }
    return c;
}

std::optional<uint32_t> FloatArithmetic(Op op, float a, float b) {
    switch (op) {
        case Op::kNeg: return FloatBits(-a);
        case Op::kAdd: return FloatBits(a + b);
        case Op::kSub: return FloatBits(a - b);
        case Op::kMul: return FloatBits(a * b);
        case Op::kDiv: return FloatBits(a == 0 ? a : a / b);  // a * rcp(b), 0 * anything is 0
        case Op::kMod: return FloatBits(Fmod(a, b));
        case Op::kLess: return a < b;
        case Op::kLessEqual: return a <= b;
        case Op::kGreater: return a > b;
        case Op::kGreaterEqual: return a >= b;
        case Op::kEqual: return a == b;
        case Op::kNotEqual: return a != b;
        default: return std::nullopt;
    }
}

// ps_3_0 keeps ints in float registers: Windows folds a sum or product past
// the int range to the nearest end of it rather than wrapping (uints wrap).
uint32_t Saturated(int64_t x) {
    const int64_t low = std::numeric_limits<int32_t>::min();
    const int64_t high = std::numeric_limits<int32_t>::max();
    return static_cast<uint32_t>(static_cast<int32_t>(x < low ? low : x > high ? high : x));
}

std::optional<uint32_t> IntArithmetic(Op op, int32_t a, int32_t b) {
    switch (op) {
        case Op::kNeg: return Saturated(-int64_t{a});
        case Op::kAdd: return Saturated(int64_t{a} + b);
        case Op::kSub: return Saturated(int64_t{a} - b);
        case Op::kMul: return Saturated(int64_t{a} * b);
        // Division by zero and INT_MIN / -1 are left to the GPU.
        case Op::kDiv:
            if (b == 0 || (b == -1 && a == std::numeric_limits<int32_t>::min()))
                return std::nullopt;
            return static_cast<uint32_t>(a / b);
        case Op::kMod:
            if (b == 0 || (b == -1 && a == std::numeric_limits<int32_t>::min()))
                return std::nullopt;
            return static_cast<uint32_t>(a % b);
        case Op::kLess: return a < b;
        case Op::kLessEqual: return a <= b;
        case Op::kGreater: return a > b;
        case Op::kGreaterEqual: return a >= b;
        case Op::kEqual: return a == b;
        case Op::kNotEqual: return a != b;
        default: return std::nullopt;
    }
}

std::optional<uint32_t> UintArithmetic(Op op, uint32_t a, uint32_t b) {
    switch (op) {
        case Op::kNeg: return 0u - a;
        case Op::kAdd: return a + b;
        case Op::kSub: return a - b;
        case Op::kMul: return a * b;
        case Op::kDiv:
            if (b == 0) return std::nullopt;
            return a / b;
        case Op::kMod:
            if (b == 0) return std::nullopt;
            return a % b;
        case Op::kLess: return a < b;
        case Op::kLessEqual: return a <= b;
        case Op::kGreater: return a > b;
        case Op::kGreaterEqual: return a >= b;
        case Op::kEqual: return a == b;
        case Op::kNotEqual: return a != b;
        default: return std::nullopt;
    }
}

std::optional<uint32_t> BoolArithmetic(Op op, bool a, bool b) {
    switch (op) {
        case Op::kEqual: return a == b;
        case Op::kNotEqual: return a != b;
        case Op::kLogicalAnd: return a && b;
        case Op::kLogicalOr: return a || b;
        case Op::kLogicalNot: return !a;
        default: return std::nullopt;
    }
}

std::optional<ConstantValue> EvaluateArithmetic(Op op, Type result,
                                                const std::vector<const ConstantValue*>& in) {
    if (in.empty() || in.size() > 2) return std::nullopt;
    const Scalar scalar = in[0]->type.scalar;
    ConstantValue c = Make(result);
    for (int i = 0; i < result.width; ++i) {
        const uint32_t a = Component(*in[0], i);
        const uint32_t b = in.size() == 2 ? Component(*in[1], i) : 0;
        std::optional<uint32_t> value;
        switch (scalar) {
            case Scalar::kFloat: value = FloatArithmetic(op, AsFloat(a), AsFloat(b)); break;
            case Scalar::kInt: value = IntArithmetic(op, AsInt(a), AsInt(b)); break;
            case Scalar::kUint: value = UintArithmetic(op, a, b); break;
            case Scalar::kBool: value = BoolArithmetic(op, a != 0, b != 0); break;
        }
        if (!value) return std::nullopt;
        c.bits[i] = *value;
    }
    return c;
}

// ps_3_0 keeps ints and uints in float registers, so converting one to the
// other keeps the number: int(3000000000u) is 3e9 when it becomes a float. The
// 32-bit form cannot hold that, so such a conversion is left for the passes to
// read through (a float of it reads its operand) rather than folded.
bool ChangesSign(const ConstantValue& value, Scalar to) {
    const Scalar from = value.type.scalar;
    const bool between_integers = (from == Scalar::kInt && to == Scalar::kUint) ||
                                  (from == Scalar::kUint && to == Scalar::kInt);
    if (!between_integers) return false;
    for (int i = 0; i < value.type.width; ++i)
        if (value.bits[i] & 0x80000000u) return true;
    return false;
}

}  // namespace

uint32_t ConvertComponent(uint32_t bits, Scalar from, Scalar to) {
    if (from == to) return bits;
    switch (to) {
        case Scalar::kFloat:
            if (from == Scalar::kInt) return FloatBits(static_cast<float>(AsInt(bits)));
            if (from == Scalar::kUint) return FloatBits(static_cast<float>(bits));
            return FloatBits(bits != 0 ? 1.0f : 0.0f);
        case Scalar::kInt:
            if (from == Scalar::kFloat) return static_cast<uint32_t>(FloatToInt(AsFloat(bits)));
            if (from == Scalar::kUint) return bits;
            return bits != 0 ? 1u : 0u;
        case Scalar::kUint:
            if (from == Scalar::kFloat) return FloatToUint(AsFloat(bits));
            if (from == Scalar::kInt) return bits;
            return bits != 0 ? 1u : 0u;
        case Scalar::kBool:
            if (from == Scalar::kFloat) return AsFloat(bits) != 0.0f ? 1u : 0u;
            return bits != 0 ? 1u : 0u;
    }
    return bits;
}

std::optional<ConstantValue> Evaluate(const ir::Instruction& instruction, Type result,
                                      const std::vector<const ConstantValue*>& in) {
    for (const ConstantValue* operand : in)
        if (!operand || operand->type.width < 1 || operand->type.width > 4) return std::nullopt;
    if (result.width < 1 || result.width > 4) return std::nullopt;
    switch (instruction.op) {
        case Op::kConstant: return instruction.constant;
        case Op::kSwizzle:
            if (in.size() != 1) return std::nullopt;
            for (int i = 0; i < result.width; ++i)
                if (instruction.components[i] >= in[0]->type.width) return std::nullopt;
            return Map(result, [&](int i) { return in[0]->bits[instruction.components[i]]; });
        case Op::kBroadcast:
            if (in.size() != 1) return std::nullopt;
            return Map(result, [&](int) {
                return ConvertComponent(in[0]->bits[0], in[0]->type.scalar, result.scalar);
            });
        case Op::kConvert:
            if (in.size() != 1 || ChangesSign(*in[0], result.scalar)) return std::nullopt;
            return Map(result, [&](int i) {
                return ConvertComponent(Component(*in[0], i), in[0]->type.scalar, result.scalar);
            });
        case Op::kConstruct: {
            ConstantValue c = Make(result);
            int at = 0;
            for (const ConstantValue* operand : in)
                for (int i = 0; i < operand->type.width; ++i) {
                    if (at >= result.width) return std::nullopt;
                    c.bits[at++] =
                        ConvertComponent(operand->bits[i], operand->type.scalar, result.scalar);
                }
            if (at != result.width) return std::nullopt;
            return c;
        }
        case Op::kSelect:
            if (in.size() != 3) return std::nullopt;
            return Map(result, [&](int i) {
                return Component(*in[0], i) != 0 ? Component(*in[1], i) : Component(*in[2], i);
            });
        case Op::kIntrinsic: return EvaluateIntrinsic(instruction.intrinsic, result, in);
        case Op::kNeg:
        case Op::kAdd:
        case Op::kSub:
        case Op::kMul:
        case Op::kDiv:
        case Op::kMod:
        case Op::kLess:
        case Op::kLessEqual:
        case Op::kGreater:
        case Op::kGreaterEqual:
        case Op::kEqual:
        case Op::kNotEqual:
        case Op::kLogicalAnd:
        case Op::kLogicalOr:
        case Op::kLogicalNot: return EvaluateArithmetic(instruction.op, result, in);
        default: return std::nullopt;
    }
}

}  // namespace hlsl::optimize
