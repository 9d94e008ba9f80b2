#include "syntax/literal_value.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "preprocess/number_literal.h"

namespace hlsl::syntax {

namespace {

bool ReadInteger(std::string_view text, LiteralExpr* literal, std::string* problem) {
    const NumberScan scan = ScanNumber(text);
    if (scan.form != NumberForm::kInteger || scan.length != text.size()) {
        *problem = "invalid numeric literal '" + std::string(text) + "'";
        return false;
    }
    const IntegerValue value = ParseInteger(text);
    if (value.overflow || value.value > UINT32_MAX) {
        *problem = "integer literal is too large";
        return false;
    }
    const bool has_u = text.find_first_of("uU") != std::string_view::npos;
    // As in C, a hex or octal literal past INT_MAX is a uint (0xFFFFFFFE is
    // 4294967294); a decimal one stays an int.
    const bool bits = text.size() > 1 && text[0] == '0';
    const bool is_uint = has_u || (bits && value.value > INT32_MAX);
    literal->literal_kind = is_uint ? LiteralExpr::Kind::kUint : LiteralExpr::Kind::kInt;
    literal->int_value = value.value;
    return true;
}

// An exponent whose sign is '-': a value too small rather than too large.
bool HasNegativeExponent(std::string_view digits) {
    const size_t e = digits.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
}

// Most float literals are short decimals ("0.5", "3.14159", "1e3"). When
// the digits, dot left out, make an integer of at most 15 digits and the power
// of ten is at most 22 either way, both are exact doubles and one multiply or
// divide rounds as from_chars would; false for anything else.
bool ReadShortDecimal(std::string_view digits, double* value) {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kMaxPower = 22;
    uint64_t mantissa = 0;
    int count = 0;
    int power = 0;
    bool dot = false;
    size_t i = 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '.' && !dot) {
            dot = true;
        } else if (c >= '0' && c <= '9') {
            if (++count > 15) return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
            if (dot) --power;
        } else {
            break;
        }
    }
    if (count == 0) return false;
    if (i < digits.size()) {
        if (digits[i] != 'e' && digits[i] != 'E') return false;
        ++i;
        const bool negative = i < digits.size() && digits[i] == '-';
        if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) ++i;
        if (i == digits.size()) return false;
        int exponent = 0;
        for (; i < digits.size(); ++i) {
            if (digits[i] < '0' || digits[i] > '9' || exponent > kMaxPower * 2) return false;
            exponent = exponent * 10 + (digits[i] - '0');
        }
        power += negative ? -exponent : exponent;
    }
    if (power > kMaxPower || power < -kMaxPower) return false;
    const double exact = static_cast<double>(mantissa);
    *value = power >= 0 ? exact * kPowersOfTen[power] : exact / kPowersOfTen[-power];
    return true;
}

bool ReadFloat(std::string_view text, LiteralExpr* literal, std::string* problem) {
    std::string_view digits = text;
    LiteralExpr::Kind kind = LiteralExpr::Kind::kFloat;
    switch (digits.empty() ? '\0' : digits.back()) {
        case 'f':
        case 'F': digits.remove_suffix(1); break;
        case 'h':
        case 'H':
            kind = LiteralExpr::Kind::kHalf;
            digits.remove_suffix(1);
            break;
        case 'l':
        case 'L':
            kind = LiteralExpr::Kind::kDouble;
            digits.remove_suffix(1);
            break;
        default: break;
    }
    double value = 0;
    if (ReadShortDecimal(digits, &value)) {
        literal->literal_kind = kind;
        literal->float_value = value;
        return true;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    if (end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        *problem = "invalid numeric literal '" + std::string(text) + "'";
        return false;
    }
    if (error == std::errc::result_out_of_range) {
        value = HasNegativeExponent(digits) ? 0.0 : std::numeric_limits<double>::infinity();
    }
    literal->literal_kind = kind;
    literal->float_value = value;
    return true;
}

}  // namespace

bool ReadNumber(const Token& token, LiteralExpr* literal, std::string* problem) {
    literal->text = token.text;
    if (token.kind == TokenKind::kIntLiteral) return ReadInteger(token.text, literal, problem);
    return ReadFloat(token.text, literal, problem);
}

}  // namespace hlsl::syntax
