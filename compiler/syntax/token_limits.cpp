#include "syntax/token_limits.h"

#include "syntax/parser.h"

namespace hlsl::syntax {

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

}  // namespace hlsl::syntax
