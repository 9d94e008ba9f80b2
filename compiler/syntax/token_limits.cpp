#include "syntax/token_limits.h"

#include "syntax/parser.h"

namespace hlsl::parsing {

namespace {

bool IsWord(const Token& token) {
    return token.kind == TokenKind::kIdentifier || token.kind == TokenKind::kIntLiteral ||
           token.kind == TokenKind::kFloatLiteral;
}

}  // namespace

void LimitWatch::See(const Token& token, char single) {
    const size_t index = count_++;
    if (index == run_start_) run_first_ = &token;
    bool ends_run = false;
    switch (single) {
        case '{': ends_run = true; [[fallthrough]];
        case '(':
        case '[':
            if (++depth_ > kMaxNestingDepth && !too_deep_) too_deep_ = &token;
            break;
        case '}': ends_run = true; [[fallthrough]];
        case ')':
        case ']':
            if (depth_ > 0) --depth_;
            break;
        case ';':
        case ',': ends_run = true; break;
        default: break;
    }
    if (ends_run) {
        run_start_ = index + 1;
    } else if (index - run_start_ >= kMaxStatementTokens && !too_long_run_) {
        too_long_run_ = run_first_;
    }
    if (token.text.size() > kMaxWordLength && IsWord(token) && !too_long_word_) {
        too_long_word_ = &token;
    }
}

std::optional<LimitBreach> LimitWatch::Breach() const {
    if (too_deep_) {
        return LimitBreach{too_deep_->where, "brackets nested more than " +
                                                 std::to_string(kMaxNestingDepth) +
                                                 " deep; split the expression or the block"};
    }
    if (too_long_run_) {
        return LimitBreach{too_long_run_->where,
                           "statement too long (more than " + std::to_string(kMaxStatementTokens) +
                               " tokens without ';', ',', '{' or '}'); split it"};
    }
    if (too_long_word_) {
        return LimitBreach{
            too_long_word_->where,
            "name or number longer than " + std::to_string(kMaxWordLength) + " characters"};
    }
    return std::nullopt;
}

}  // namespace hlsl::parsing
