#include "emit/glsl_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace hlsl::emit {

namespace {

constexpr char kComponentLetters[] = "xyzw";

// A value of at most six significant digits and three decimals (0.5, 1.6, 127.1) as those
// digits: no other decimal that short reads back as the same float, so this is the text the
// shortest form below would give, at a fraction of its cost (checked against it for every
// float in range). False for any other value.
bool WriteShortDecimal(float value, Out& o) {
    const float magnitude = std::fabs(value);
    if (!(magnitude >= 0.001f && magnitude < 100000.0f)) return false;
    static constexpr double kScales[] = {10.0, 100.0, 1000.0};
    for (int decimals = 1; decimals <= 3; ++decimals) {
        const double scale = kScales[decimals - 1];
        const double whole = std::nearbyint(static_cast<double>(magnitude) * scale);
        if (whole >= 1000000.0) return false;
        if (static_cast<float>(whole / scale) != magnitude) continue;
        uint32_t digits = static_cast<uint32_t>(whole);
        if (digits % 10 == 0) return false;  // a whole number: the general form's
        char text[16];
        char* at = text + sizeof text;
        for (int i = 0; i < decimals; ++i, digits /= 10)
            *--at = static_cast<char>('0' + digits % 10);
        *--at = '.';
        do {
            *--at = static_cast<char>('0' + digits % 10);
            digits /= 10;
        } while (digits != 0);
        if (value < 0) *--at = '-';
        o << std::string_view(at, static_cast<size_t>(text + sizeof text - at));
        return true;
    }
    return false;
}

void FloatLiteral(uint32_t bits, Out& o) {
    float value;
    std::memcpy(&value, &bits, 4);
    char text[48];
    if (!std::isfinite(value)) {
        std::snprintf(text, sizeof text, "uintBitsToFloat(0x%08xu)", bits);
        o << std::string_view(text);
        return;
    }
    // Whole numbers of up to four digits are their digits, as the general form below would give
    // them, without its cost.
    if (value > -10000.0f && value < 10000.0f &&
        static_cast<float>(static_cast<int32_t>(value)) == value) {
        if (std::signbit(value)) o << '-';
        o << static_cast<uint32_t>(std::fabs(value)) << ".0";
        return;
    }
    if (WriteShortDecimal(value, o)) return;
    // The shortest form that reads back as the same float, whatever the locale.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    const std::string_view literal(text, static_cast<size_t>(written.ptr - text));
    o << literal;
    if (literal.find_first_of(".e") == std::string_view::npos) o << ".0";
}

void IntLiteral(int32_t value, Out& o) {
    // 2147483648 is no int literal in GLSL.
    if (value == INT32_MIN) {
        o << "(-2147483647 - 1)";
        return;
    }
    if (value < 0) o << '-';
    o << static_cast<uint32_t>(value < 0 ? -value : value);
}

}  // namespace

std::string_view TypeName(ir::Scalar scalar, int width) {
    static constexpr std::string_view kNames[4][4] = {
        {"float", "vec2", "vec3", "vec4"},
        {"int", "ivec2", "ivec3", "ivec4"},
        {"uint", "uvec2", "uvec3", "uvec4"},
        {"bool", "bvec2", "bvec3", "bvec4"},
    };
    const int row = static_cast<int>(scalar) & 3;
    const int column = width < 1 ? 0 : width > 4 ? 3 : width - 1;
    return kNames[row][column];
}

std::string_view TypeName(ir::Type type) { return TypeName(type.scalar, type.width); }

std::string_view ZeroLiteral(ir::Scalar scalar) {
    switch (scalar) {
        case ir::Scalar::kFloat: return "0.0";
        case ir::Scalar::kInt: return "0";
        case ir::Scalar::kUint: return "0u";
        case ir::Scalar::kBool: return "false";
    }
    return "0";
}

void ScalarLiteral(ir::Scalar scalar, uint32_t bits, Out& o) {
    switch (scalar) {
        case ir::Scalar::kFloat: FloatLiteral(bits, o); return;
        case ir::Scalar::kInt: IntLiteral(static_cast<int32_t>(bits), o); return;
        case ir::Scalar::kUint: o << bits << 'u'; return;
        case ir::Scalar::kBool: o << (bits != 0 ? "true" : "false"); return;
    }
    o << '0';
}

void ConstantLiteral(const ir::ConstantValue& constant, const uint8_t* components, int width,
                     Out& o) {
    const auto bits = [&](int i) {
        const int c = constant.type.width == 1 ? 0 : (components[i] & 3);
        return constant.bits[c];
    };
    if (width <= 1) {
        ScalarLiteral(constant.type.scalar, bits(0), o);
        return;
    }
    bool uniform = true;
    for (int i = 1; i < width; ++i) uniform &= bits(i) == bits(0);
    o << TypeName(constant.type.scalar, width) << '(';
    for (int i = 0; i < (uniform ? 1 : width); ++i) {
        if (i > 0) o << ", ";
        ScalarLiteral(constant.type.scalar, bits(i), o);
    }
    o << ')';
}

void ConstantLiteral(const ir::ConstantValue& constant, Out& o) {
    static const uint8_t kIdentity[4] = {0, 1, 2, 3};
    ConstantLiteral(constant, kIdentity, constant.type.width, o);
}

std::string SafeName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letter)
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
        if (out.size() >= 32) break;
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

std::string SwizzleSuffix(const uint8_t* components, int width) {
    std::string out = ".";
    for (int i = 0; i < width; ++i) out += kComponentLetters[components[i] & 3];
    return out;
}

Out& Out::operator<<(uint32_t number) {
    constexpr size_t kMostDigits = 10;
    if (used_ + kMostDigits > room_) Grow(kMostDigits);
    char* at = buffer_.get() + used_;
    used_ = static_cast<size_t>(std::to_chars(at, at + kMostDigits, number).ptr - buffer_.get());
    return *this;
}

Out& Out::Swizzle(const uint8_t* components, int width) {
    char letters[5] = {'.'};
    for (int i = 0; i < width && i < 4; ++i) letters[i + 1] = kComponentLetters[components[i] & 3];
    Append(letters, static_cast<size_t>(width < 4 ? width : 4) + 1);
    return *this;
}

Out& Out::Spaces(size_t count) {
    if (used_ + count > room_) Grow(count);
    std::memset(buffer_.get() + used_, ' ', count);
    used_ += count;
    return *this;
}

void Out::Grow(size_t size) {
    room_ = std::max(2 * room_, used_ + size + 256);
    std::unique_ptr<char[]> bigger(new char[room_]);
    std::memcpy(bigger.get(), buffer_.get(), used_);
    buffer_ = std::move(bigger);
}

}  // namespace hlsl::emit
