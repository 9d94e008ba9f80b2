#include "syntax/literal_value.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "preprocess/number_literal.h"

namespace hlsl::parsing {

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
    literal->literal_kind = has_u ? LiteralExpr::Kind::kUint : LiteralExpr::Kind::kInt;
    literal->int_value = value.value;
    return true;
}

// An exponent whose sign is '-': a value too small rather than too large.
bool HasNegativeExponent(std::string_view digits) {
    const size_t e = digits.find_first_of("eE");
    return e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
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

}  // namespace hlsl::parsing
