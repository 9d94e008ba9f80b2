// Pp-tokens to the parser's tokens: numbers classified, what HLSL has no
// use for (character literals, ...) reported, the size of it bounded.
#pragma once

#include <string_view>
#include <vector>

#include "preprocess/bounds.h"
#include "preprocess/pp_token.h"
#include "preprocess/reporter.h"
#include "preprocess/token.h"

namespace hlsl {

class TokenOutput {
public:
    TokenOutput(std::vector<Token>* tokens, Reporter* reporter)
        : tokens_(tokens), reporter_(reporter) {}

    void Emit(const PpToken& token);
    void EmitPackMatrix(std::string_view majority, SourceLocation where);
    // The closing kEnd, even after a stop.
    void Finish(SourceLocation where);

private:
    void Push(TokenKind kind, std::string_view text, SourceLocation where) {
        if (reporter_->stopped()) return;
        if (tokens_->size() >= preprocess::kMaxOutputTokens ||
            bytes_ + text.size() > preprocess::kMaxOutputBytes) {
            StopAtBound(where);
            return;
        }
        bytes_ += text.size();
        tokens_->push_back(Token{kind, text, where});
    }
    // The messages, apart so that the paths above stay short.
    void StopAtBound(SourceLocation where);
    void Refuse(const PpToken& token);  // a character literal or ...
    void EmitNumber(const PpToken& token);
    bool SplitNumber(const PpToken& token);

    std::vector<Token>* tokens_;
    Reporter* reporter_;
    size_t bytes_ = 0;
};

}  // namespace hlsl
