#include "preprocess/number_literal.h"

#include "preprocess/char_class.h"

namespace hlsl {
namespace {

using preprocess::IsDigit;
using preprocess::IsHexDigit;

bool IsFloatSuffix(char c) {
    return c == 'f' || c == 'F' || c == 'h' || c == 'H' || c == 'l' || c == 'L';
}

// Length of an integer suffix at `text[i]`.
size_t IntegerSuffixLength(std::string_view text, size_t i) {
    bool has_u = false;
    bool has_l = false;
    size_t n = 0;
    while (i + n < text.size() && n < 2) {
        char c = text[i + n];
        if ((c == 'u' || c == 'U') && !has_u) {
            has_u = true;
        } else if ((c == 'l' || c == 'L') && !has_l) {
            has_l = true;
        } else {
            break;
        }
        ++n;
    }
    return n;
}

}  // namespace

NumberScan ScanNumber(std::string_view text) {
    size_t i = 0;
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        IsHexDigit(text[2])) {
        i = 2;
        while (i < text.size() && IsHexDigit(text[i])) ++i;
        return {NumberForm::kInteger, i + IntegerSuffixLength(text, i)};
    }
    size_t int_digits = 0;
    bool octal_ok = true;
    while (i < text.size() && IsDigit(text[i])) {
        octal_ok = octal_ok && text[i] < '8';
        ++i;
        ++int_digits;
    }
    size_t frac_digits = 0;
    bool has_dot = i < text.size() && text[i] == '.';
    if (has_dot) {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            ++frac_digits;
        }
    }
    if (int_digits + frac_digits == 0) return {};
    bool has_exponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
            has_exponent = true;
        }
    }
    if (has_dot || has_exponent) {
        if (i < text.size() && IsFloatSuffix(text[i])) ++i;
        return {NumberForm::kFloat, i};
    }
    if (text[0] == '0' && int_digits > 1 && !octal_ok) {
        // 09: only the leading 0 is a literal.
        return {NumberForm::kInteger, 1};
    }
    return {NumberForm::kInteger, i + IntegerSuffixLength(text, i)};
}

IntegerValue ParseInteger(std::string_view text) {
    IntegerValue result;
    unsigned base = 10;
    size_t i = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
    }
    for (; i < text.size() && IsHexDigit(text[i]); ++i) {
        char c = text[i];
        unsigned digit = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        if (digit >= base) break;
        if (result.value > (UINT64_MAX - digit) / base) result.overflow = true;
        result.value = result.value * base + digit;
    }
    for (; i < text.size(); ++i) {
        if (text[i] == 'u' || text[i] == 'U') result.is_unsigned = true;
    }
    if (result.value > static_cast<uint64_t>(INT64_MAX)) result.is_unsigned = true;
    return result;
}

}  // namespace hlsl
