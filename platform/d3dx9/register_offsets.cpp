/*
 * Folds a bracketed register offset in three steps: match the token pattern, rebuild the text
 * between the brackets, and evaluate it with a small recursive parser. A failure anywhere in the
 * parser travels up as nullopt. Whatever the parser refuses, falls below c0 or needs more room
 * than the source gives is passed over and yields no fold.
 */
#include "d3dx9/register_offsets.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace stand_in {

namespace {

bool IsDigitOrPoint(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }

// A folded value: integers stay integers until a float joins them.
struct Constant {
    bool is_float = false;
    long long integer = 0;
    float real = 0;

    float AsFloat() const { return is_float ? real : static_cast<float>(integer); }
};

// Recursive descent over + - * / ( ) and numeric or boolean literals.
class OffsetParser {
public:
    // Keeps a reference, so the text must outlive the parser; the caller's temporary lasts until
    // the end of the expression that calls Parse.
    explicit OffsetParser(const std::string& text) : text_(text) {}

    std::optional<Constant> Parse() {
        auto value = Sum();
        SkipSpace();
        // The whole text must be used up: `1 2` stops after the 1 and is refused.
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    // Caps float literals and the result of each operator at 1048576; plain integer literals are
    // held to seven digits instead.
    static constexpr long long kLimit = 1 << 20;

    void SkipSpace() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Accept(char c) {
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    static std::optional<Constant> Apply(char op, const Constant& a, const Constant& b) {
        // One float operand makes the result a float: `7 / 2.0` gives 3.5, while `7 / 2` is
        // refused further down because 7 % 2 is not 0.
        if (a.is_float || b.is_float) {
            const float x = a.AsFloat(), y = b.AsFloat();
            if (op == '/' && y == 0) return std::nullopt;
            const float real = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
            const Constant out{true, 0, real};
            if (!std::isfinite(out.real) || std::fabs(out.real) > kLimit) return std::nullopt;
            return out;
        }
        // Integer division's rounding is not something to guess at.
        if (op == '/' && (b.integer == 0 || a.integer % b.integer != 0)) return std::nullopt;
        Constant out;
        out.integer = op == '+'   ? a.integer + b.integer
                      : op == '-' ? a.integer - b.integer
                      : op == '*' ? a.integer * b.integer
                                  : a.integer / b.integer;
        if (std::llabs(out.integer) > kLimit) return std::nullopt;
        return out;
    }

    // Folding into value as it goes groups from the left: `9 - 3 - 2` is 6 - 2 = 4. A failed
    // operand empties value, which ends the loop.
    std::optional<Constant> Sum() {
        auto value = Product();
        while (value) {
            const char op = Accept('+') ? '+' : Accept('-') ? '-' : '\0';
            if (!op) break;
            auto rhs = Product();
            value = rhs ? Apply(op, *value, *rhs) : std::nullopt;
        }
        return value;
    }

    // Supplies the operands of Sum, so `*` and `/` bind tighter: `1 + 2 * 3` is 7.
    std::optional<Constant> Product() {
        auto value = Unary();
        while (value) {
            const char op = Accept('*') ? '*' : Accept('/') ? '/' : '\0';
            if (!op) break;
            auto rhs = Unary();
            value = rhs ? Apply(op, *value, *rhs) : std::nullopt;
        }
        return value;
    }

    std::optional<Constant> Unary() {
        if (Accept('+')) return Unary();
        if (Accept('-')) {
            auto value = Unary();
            // Negation is 0 minus the value, which goes through the same limit check and keeps an
            // integer an integer.
            return value ? Apply('-', Constant{}, *value) : std::nullopt;
        }
        if (Accept('(')) {
            auto value = Sum();
            return value && Accept(')') ? value : std::nullopt;
        }
        return Literal();
    }

    std::optional<Constant> Literal() {
        SkipSpace();
        const size_t start = at_;
        const bool number = at_ < text_.size() && IsDigitOrPoint(text_[at_]);
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                      text_[at_] == '_' || text_[at_] == '.')) {
            // An exponent's sign belongs to the number.
            const bool exponent_sign = number && at_ + 1 < text_.size() &&
                                       (text_[at_] == 'e' || text_[at_] == 'E') &&
                                       (text_[at_ + 1] == '-' || text_[at_ + 1] == '+');
            at_ += exponent_sign ? 2 : 1;
        }
        std::string word = text_.substr(start, at_ - start);
        if (word == "true" || word == "false") return Constant{false, word == "true" ? 1 : 0, 0};
        if (!number) return std::nullopt;
        const bool all_digits = word.find_first_not_of("0123456789") == std::string::npos;
        // Seven digits stay below 2^24, so a later conversion to float is exact, and a product of
        // two fits easily in long long.
        if (all_digits) {
            // A leading 0 is octal in HLSL; not worth the guess.
            if (word.size() > 7 || (word.size() > 1 && word[0] == '0')) return std::nullopt;
            return Constant{false, std::stoll(word), 0};
        }
        // strtof knows no such suffix, so one is removed first: `1.5f` becomes `1.5`, and `2f` is
        // the float 2.
        if (word.back() == 'f' || word.back() == 'F' || word.back() == 'h' || word.back() == 'H') {
            word.pop_back();
        }
        char* end = nullptr;
        const float real = std::strtof(word.c_str(), &end);
        // strtof would accept `0x10`, so the x is looked for separately; leftovers such as the u
        // of `1u` show up as end stopping early.
        if (end != word.c_str() + word.size() || word.find_first_of("xX") != std::string::npos ||
            !std::isfinite(real) || std::fabs(real) > kLimit) {
            return std::nullopt;
        }
        return Constant{true, 0, real};
    }

    const std::string& text_;
    size_t at_ = 0;
};

// `c`, `c2`, `C12`: the number, or nullopt for any other register name.
std::optional<long long> ConstantRegisterBase(const std::string& name) {
    if (name.empty() || (name[0] != 'c' && name[0] != 'C')) return std::nullopt;
    const std::string digits = name.substr(1);
    if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // A bare `c` counts as c0.
    return digits.empty() ? 0 : std::stoll(digits);
}

// Tokens [first, last] of one line as written, spacing included.
std::string LineText(const std::vector<SourceToken>& tokens, size_t first, size_t last) {
    std::string text;
    for (size_t i = first; i <= last; ++i) {
        // Padding is worked out from columns: `1` at column 10 ends at 11, so `+` at column 12
        // gets one space. Without it `1 2` would read as 12.
        const int end = tokens[first].column + static_cast<int>(text.size());
        text.append(static_cast<size_t>(std::max(0, tokens[i].column - end)), ' ');
        text += tokens[i].text;
    }
    return text;
}

}  // namespace

std::vector<RegisterFold> FoldRegisterOffsets(const std::vector<SourceToken>& tokens) {
    std::vector<RegisterFold> folds;
    for (size_t i = 0; i + 5 < tokens.size(); ++i) {
        if (tokens[i].text != "register" || tokens[i + 1].text != "(" ||
            tokens[i + 3].text != "[") {
            continue;
        }
        const size_t name = i + 2;
        const auto base = ConstantRegisterBase(tokens[name].text);
        if (!base) continue;
        size_t close = i + 4;
        while (close < tokens.size() && tokens[close].text != "]" &&
               tokens[close].line == tokens[name].line) {
            ++close;
        }
        // The search ends at the first `]` or where the line changes, because LineText can place
        // tokens by column only within one line. Empty brackets are skipped too.
        if (close == tokens.size() || tokens[close].text != "]" ||
            tokens[close].line != tokens[name].line || close == i + 4) {
            continue;
        }
        const auto offset = OffsetParser(LineText(tokens, i + 4, close - 1)).Parse();
        if (!offset) continue;
        // Fractions truncate; whether toward zero or down below zero is unknown.
        if (offset->is_float && offset->real < 0 && std::trunc(offset->real) != offset->real) {
            continue;
        }
        const long long index =
            *base + (offset->is_float ? static_cast<long long>(offset->real) : offset->integer);
        // A negative offset can lead below c0, as in `c1[-3]`.
        if (index < 0) continue;
        std::string folded = "c" + std::to_string(index);
        // Counts columns from the name through `]`: `c[1e5]` spans 6, but its fold `c100000` has 7
        // characters, so it is left as written.
        const size_t span = static_cast<size_t>(tokens[close].column - tokens[name].column) + 1;
        if (folded.size() > span) continue;
        folds.push_back({name, close, std::move(folded)});
    }
    return folds;
}

}  // namespace stand_in
