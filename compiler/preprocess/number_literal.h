// HLSL numeric literals: which form a pp-number has, and the value of an
// integer one for #if.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hlsl {

enum class NumberForm { kInvalid, kInteger, kFloat };

struct NumberScan {
    NumberForm form = NumberForm::kInvalid;
    size_t length = 0;  // of the longest literal at the start of the text
};

// Integers: decimal, 017 octal, 0x1F hex, with u/U and l/L suffixes (one of
// each, either order). Floats: 1.0 .5 1. 1e3 1.5e-3, suffix f/F/h/H/l/L.
NumberScan ScanNumber(std::string_view text);

struct IntegerValue {
    uint64_t value = 0;        // modulo 2^64 when it overflows
    bool is_unsigned = false;  // suffixed u, or too large for a signed value
    bool overflow = false;     // does not fit in 64 bits
};

// `text` must be a whole integer literal (ScanNumber says kInteger).
IntegerValue ParseInteger(std::string_view text);

}  // namespace hlsl
