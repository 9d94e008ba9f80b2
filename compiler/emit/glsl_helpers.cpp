/*
 * Builds the source text of the fx_ functions that emitted GLSL calls. HelperSet::Need records a
 * helper, and whatever that helper itself calls, as bits of a mask. Definitions later walks the
 * mask from the lowest bit up and joins the text of each helper asked for. The order of the Helper
 * enum is therefore the order of definition in the shader, and a callee must have a lower value
 * than its caller. A call to Need that comes after Definitions has run does not reach the text
 * already returned.
 */
#include "emit/glsl_helpers.h"

#include <string>

#include "emit/glsl_text.h"

namespace hlsl::emit {

namespace {

using ir::Scalar;

constexpr char kLetters[] = "xyzw";

std::string F(int width) { return std::string(TypeName(Scalar::kFloat, width)); }

// GLSL's < takes scalars only, so vectors go through lessThan. Either way the result is a bool or
// bvec of the given width, which mix accepts as its selector.
std::string Less(int width, const std::string& a, const std::string& b) {
    return width == 1 ? a + " < " + b : "lessThan(" + a + ", " + b + ")";
}

std::string Equal(int width, const std::string& a, const std::string& b) {
    return width == 1 ? a + " == " + b : "equal(" + a + ", " + b + ")";
}

// `result name(args)` for a vector, calling the scalar version per component.
std::string PerComponent(const std::string& result, const std::string& name,
                         const std::string& argument_type, int arguments, int width) {
    // There are three parameter names, so `arguments` can be at most 3.
    static const char* const kArguments[] = {"a", "b", "c"};
    std::string text = result + " " + name + "(";
    for (int i = 0; i < arguments; ++i)
        text += (i ? ", " : "") + argument_type + " " + kArguments[i];
    text += ") { return " + result + "(";
    // For fx_int at width 2 this gives "ivec2 fx_int(vec2 a) { return ivec2(fx_int(a.x),
    // fx_int(a.y)); }"; overload resolution picks the scalar version for the inner calls.
    for (int c = 0; c < width; ++c) {
        text += (c ? ", " : "") + name + "(";
        for (int i = 0; i < arguments; ++i)
            text += std::string(i ? ", " : "") + kArguments[i] + "." + kLetters[c];
        text += ")";
    }
    return text + "); }\n";
}

// The scalar version must come first in the text, since GLSL needs a function declared before it
// is called.
std::string VectorVersions(const std::string& result_base, const std::string& name,
                           const std::string& argument_base, int arguments) {
    std::string text;
    for (int width = 2; width <= 4; ++width)
        text += PerComponent(result_base + std::to_string(width), name,
                             argument_base + std::to_string(width), arguments, width);
    return text;
}

// With the sign bit masked off, bits above 0x7f800000 are a NaN. The upper bound 2147483520 is the
// largest float below 2^31; 2147483647.0 would round up to 2^31, which no int holds.
std::string ToInt() {
    return "int fx_int(float a) {\n"
           "    return (floatBitsToUint(a) & 0x7fffffffu) > 0x7f800000u\n"
           "        ? 0 : int(clamp(a, -2147483648.0, 2147483520.0));\n"
           "}\n" +
           VectorVersions("ivec", "fx_int", "vec", 1);
}

// 4294967040 is the largest float below 2^32. Negative input wraps through fx_int, so -1.0 gives
// 0xffffffff, and NaN fails the comparison and gets fx_int's 0.
std::string ToUint() {
    return "uint fx_uint(float a) {\n"
           "    return a >= 0.0 ? uint(min(a, 4294967040.0)) : uint(fx_int(a));\n"
           "}\n" +
           VectorVersions("uvec", "fx_uint", "vec", 1);
}

std::string FloatDiv() {
    // ps_3_0 divides as a * rcp(b), and its multiply makes 0 times
    // anything 0, infinity and NaN included: 0 / 0 is 0.
    std::string text = "float fx_fdiv(float a, float b) { return a == 0.0 ? a : a / b; }\n";
    // mix with a bvec selects instead of blending, so a NaN from 0 / 0 in a / b never leaks into
    // the result. The two overloads with a float operand call the vector one, which is why it is
    // written first.
    for (int width = 2; width <= 4; ++width) {
        const std::string v = "vec" + std::to_string(width);
        text += v + " fx_fdiv(" + v + " a, " + v + " b) { return mix(a / b, a, equal(a, " + v +
                "(0.0))); }\n" + v + " fx_fdiv(" + v + " a, float b) { return fx_fdiv(a, " + v +
                "(b)); }\n" + v + " fx_fdiv(float a, " + v + " b) { return fx_fdiv(" + v +
                "(a), b); }\n";
    }
    return text;
}

// Division by zero saturates by the sign of a: 7 / 0 gives 2147483647, -7 / 0 the lowest int, 0 /
// 0 gives 0. Division by -1 is a negation, which avoids the overflowing quotient of the lowest
// int.
std::string IntDiv() {
    // The divisor the hardware divides by is never 0 or -1.
    return "int fx_idiv(int a, int b) {\n"
           "    int q = a / ((b == 0 || b == -1) ? 1 : b);\n"
           "    if (b == -1) return -a;\n"
           "    if (b == 0) return a > 0 ? 2147483647 : (a < 0 ? (-2147483647 - 1) : 0);\n"
           "    return q;\n"
           "}\n" +
           VectorVersions("ivec", "fx_idiv", "ivec", 2);
}

// Built from the quotient because GLSL ES leaves % undefined for negative operands: -7 and 2 give
// a quotient of -3 and a remainder of -7 + 6 = -1.
std::string IntMod() {
    return "int fx_imod(int a, int b) { return b == 0 ? 0 : a - b * fx_idiv(a, b); }\n" +
           VectorVersions("ivec", "fx_imod", "ivec", 2);
}

// A zero divisor is replaced by 1 for the division itself, and that quotient is then dropped in
// favour of all ones.
std::string UintDiv() {
    return "uint fx_udiv(uint a, uint b) {\n"
           "    uint q = a / (b == 0u ? 1u : b);\n"
           "    return b == 0u ? 0xffffffffu : q;\n"
           "}\n" +
           VectorVersions("uvec", "fx_udiv", "uvec", 2);
}

std::string UintMod() {
    return "uint fx_umod(uint a, uint b) {\n"
           "    uint r = a % (b == 0u ? 1u : b);\n"
           "    return b == 0u ? 0u : r;\n"
           "}\n" +
           VectorVersions("uvec", "fx_umod", "uvec", 2);
}

// The polynomial covers |x|, and negative x is mirrored as pi minus the result. At x = -1 the
// square root is 0, so the answer is 3.14159265.
std::string Acos() {
    std::string text;
    for (int w = 1; w <= 4; ++w) {
        text += F(w) + " fx_acos(" + F(w) + " x) {\n    " + F(w) + " a = abs(x);\n    " + F(w) +
                " r = sqrt(1.0 - a) * (1.5707288 + a * (-0.2121144 + a * (0.074261 + a * "
                "-0.0187293)));\n    return mix(r, 3.14159265 - r, " +
                Less(w, "x", F(w) + "(0.0)") + ");\n}\n";
    }
    return text;
}

std::string Asin() {
    std::string text;
    for (int w = 1; w <= 4; ++w)
        text += F(w) + " fx_asin(" + F(w) + " x) { return 1.57079633 - fx_acos(x); }\n";
    return text;
}

// For y == 0 the result depends on x alone: pi when x is negative, whichever sign the zero in y
// has, and 0 otherwise, including x = 0, where GLSL's atan is undefined.
std::string Atan2() {
    std::string text;
    for (int w = 1; w <= 4; ++w) {
        const std::string zero = F(w) + "(0.0)";
        text += F(w) + " fx_atan2(" + F(w) + " y, " + F(w) + " x) {\n    " + F(w) + " axis = mix(" +
                zero + ", " + F(w) + "(3.14159265), " + Less(w, "x", zero) +
                ");\n    return mix(atan(y, x), axis, " + Equal(w, "y", zero) + ");\n}\n";
    }
    return text;
}

// For large x the exponential overflows to infinity and 2 / infinity leaves 1; a quotient of two
// exponentials would be infinity / infinity.
std::string Tanh() {
    std::string text;
    for (int w = 1; w <= 4; ++w)
        text += F(w) + " fx_tanh(" + F(w) + " x) { return 1.0 - 2.0 / (exp(2.0 * x) + 1.0); }\n";
    return text;
}

// Reversed edges still work: lo = 1, hi = 0, x = 0.25 gives t = 0.75 and a result of 0.84375.
std::string Smoothstep() {
    std::string text;
    for (int w = 1; w <= 4; ++w)
        text += F(w) + " fx_smoothstep(" + F(w) + " lo, " + F(w) + " hi, " + F(w) + " x) {\n    " +
                F(w) +
                " t = clamp((x - lo) / (hi - lo), 0.0, 1.0);\n    return t * t * (3.0 - "
                "2.0 * t);\n}\n";
    return text;
}

std::string Definition(Helper helper) {
    switch (helper) {
        case Helper::kToInt: return ToInt();
        case Helper::kToUint: return ToUint();
        case Helper::kFloatDiv: return FloatDiv();
        case Helper::kIntDiv: return IntDiv();
        case Helper::kIntMod: return IntMod();
        case Helper::kUintDiv: return UintDiv();
        case Helper::kUintMod: return UintMod();
        case Helper::kAcos: return Acos();
        case Helper::kAsin: return Asin();
        case Helper::kAtan2: return Atan2();
        case Helper::kTanh: return Tanh();
        case Helper::kSmoothstep: return Smoothstep();
        case Helper::kCount: break;
    }
    return {};
}

// The mask has 32 bits, so Helper can have at most 32 values before kCount.
uint32_t Bit(Helper helper) { return 1u << static_cast<uint32_t>(helper); }

}  // namespace

void HelperSet::Need(Helper helper) {
    needed_ |= Bit(helper);
    // What a helper calls comes along.
    if (helper == Helper::kToUint) Need(Helper::kToInt);
    // Asking twice is harmless, as it sets the same bit again.
    if (helper == Helper::kIntMod) Need(Helper::kIntDiv);
    if (helper == Helper::kAsin) Need(Helper::kAcos);
}

std::string HelperSet::Definitions() const {
    std::string text;
    for (uint32_t h = 0; h < static_cast<uint32_t>(Helper::kCount); ++h)
        if (needed_ & (1u << h)) text += Definition(static_cast<Helper>(h));
    return text;
}

}  // namespace hlsl::emit
