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
    // Gives back the token Next just returned.
    virtual void Unget(const PpToken& token) = 0;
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
    void Unget(const PpToken&) override { --pos_; }

private:
    const PpToken* pos_;
    const PpToken* end_;
};

}  // namespace hlsl
