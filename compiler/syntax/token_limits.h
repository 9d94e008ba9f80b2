// Limits checked over the whole token stream before parsing: brackets nested
// too deep, a statement too long, a name too long. The first of these kinds,
// in that order, is the one reported, wherever it stands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "diagnostics.h"
#include "preprocess/token.h"
#include "syntax/parser.h"

namespace hlsl::syntax {

struct LimitBreach {
    SourceLocation where;
    std::string text;
};

// Sees the stream one token at a time, pragma tokens left out, up to (not
// including) the end token, while the cursor reads it in.
class LimitWatch {
public:
    // `single` is the character of a one-character punctuator, or '\0'.
    // Called for every token: defined here so that it inlines.
    void See(const Token& token, char single) {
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
    // Once brackets are too deep, nothing else would be reported.
    bool decided() const { return too_deep_ != nullptr; }
    std::optional<LimitBreach> Breach() const;

private:
    static bool IsWord(const Token& token) {
        return token.kind == TokenKind::kIdentifier || token.kind == TokenKind::kIntLiteral ||
               token.kind == TokenKind::kFloatLiteral;
    }

    const Token* too_deep_ = nullptr;
    const Token* too_long_run_ = nullptr;
    const Token* too_long_word_ = nullptr;
    size_t depth_ = 0;
    size_t run_start_ = 0;  // index among the tokens seen
    size_t count_ = 0;
    const Token* run_first_ = nullptr;
};

}  // namespace hlsl::syntax
