// Byte classes for the lexer; the source is bytes, never locale-dependent.
#pragma once

#include <array>
#include <cstdint>

namespace hlsl::preprocess {

namespace detail {
enum : uint8_t { kDigit = 1, kLetter = 2, kHex = 4 };

constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c) table[c] = kDigit | kHex;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = kLetter;
    for (int c = 'a'; c <= 'f'; ++c) table[c] |= kHex;
    for (int c = 'A'; c <= 'F'; ++c) table[c] |= kHex;
    table['_'] = kLetter;
    return table;
}
inline constexpr std::array<uint8_t, 256> kTable = MakeTable();

constexpr bool Has(int c, uint8_t bits) { return c >= 0 && c < 256 && (kTable[c] & bits) != 0; }
}  // namespace detail

// Each takes a byte as unsigned char (or -1 for the end of the text).
constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsIdentStart(int c) { return detail::Has(c, detail::kLetter); }
constexpr bool IsIdentChar(int c) { return detail::Has(c, detail::kLetter | detail::kDigit); }
constexpr bool IsHexDigit(int c) { return detail::Has(c, detail::kHex); }
constexpr bool IsHorizontalSpace(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
constexpr bool IsNewline(int c) { return c == '\n' || c == '\r'; }

}  // namespace hlsl::preprocess
