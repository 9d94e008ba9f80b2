// Pp-tokens to the parser's tokens: numbers classified, what HLSL has no
// use for (stray #, character literals) reported, the size of it bounded.
#pragma once

#include <string_view>
#include <vector>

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
    void Push(TokenKind kind, std::string_view text, SourceLocation where);
    // The messages, apart so that the paths above stay short.
    void StopAtBound(SourceLocation where);
    void ReportUnexpected(const PpToken& token);
    void EmitNumber(const PpToken& token);
    bool SplitNumber(const PpToken& token);

    std::vector<Token>* tokens_;
    Reporter* reporter_;
    size_t bytes_ = 0;
};

}  // namespace hlsl
