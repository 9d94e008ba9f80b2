// Limits checked over the whole token stream before parsing: brackets nested
// too deep, a statement too long, a name too long. The first of these kinds,
// in that order, is the one reported, wherever it stands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "diagnostics.h"
#include "preprocess/token.h"

namespace hlsl::parsing {

struct LimitBreach {
    SourceLocation where;
    std::string text;
};

// Sees the stream one token at a time, pragma tokens left out, up to (not
// including) the end token, while the cursor reads it in.
class LimitWatch {
public:
    // `single` is the character of a one-character punctuator, or '\0'.
    void See(const Token& token, char single);
    // Once brackets are too deep, nothing else would be reported.
    bool decided() const { return too_deep_ != nullptr; }
    std::optional<LimitBreach> Breach() const;

private:
    const Token* too_deep_ = nullptr;
    const Token* too_long_run_ = nullptr;
    const Token* too_long_word_ = nullptr;
    size_t depth_ = 0;
    size_t run_start_ = 0;  // index among the tokens seen
    size_t count_ = 0;
    const Token* run_first_ = nullptr;
};

}  // namespace hlsl::parsing
