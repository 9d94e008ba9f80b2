// Where a macro call's arguments come from once the expansions above it are
// used up: the rest of a file, or a directive's line.
#pragma once

#include <vector>

#include "preprocess/pp_token.h"

namespace hlsl {

class TokenSource {
public:
    virtual ~TokenSource() = default;
    // False at the end (nothing consumed).
    virtual bool Next(PpToken* token) = 0;
    // Takes the next token when it is a '(' on the line so far: on Windows a
    // '(' on the next line makes no call. `next_line` says when one is there.
    virtual bool TakeCallParen(bool* next_line) = 0;
};

class ListSource : public TokenSource {
public:
    ListSource(const PpToken* begin, const PpToken* end) : pos_(begin), end_(end) {}
    explicit ListSource(const std::vector<PpToken>& tokens)
        : ListSource(tokens.data(), tokens.data() + tokens.size()) {}

    bool Next(PpToken* token) override {
        if (pos_ == end_) return false;
        *token = *pos_++;
        return true;
    }
    bool TakeCallParen(bool* next_line) override {
        // Tokens of a call's arguments keep where their lines began.
        *next_line = pos_ != end_ && pos_->Is("(") && (pos_->flags & kAtLineStart);
        if (pos_ == end_ || !pos_->Is("(") || *next_line) return false;
        ++pos_;
        return true;
    }

private:
    const PpToken* pos_;
    const PpToken* end_;
};

}  // namespace hlsl
