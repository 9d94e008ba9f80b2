#include "syntax/token_limits.h"

#include "syntax/parser.h"

namespace hlsl::parsing {

namespace {

// The character of a one-character punctuator, or '\0'.
char SingleCharacter(const Token& token) {
    return token.kind == TokenKind::kPunctuator && token.text.size() == 1 ? token.text[0] : '\0';
}

bool IsOpening(char c) { return c == '(' || c == '[' || c == '{'; }
bool IsClosing(char c) { return c == ')' || c == ']' || c == '}'; }
bool EndsRun(char c) { return c == ';' || c == ',' || c == '{' || c == '}'; }

bool IsWord(const Token& token) {
    return token.kind == TokenKind::kIdentifier || token.kind == TokenKind::kIntLiteral ||
           token.kind == TokenKind::kFloatLiteral;
}

}  // namespace

std::optional<LimitBreach> FindLimitBreach(const std::vector<Token>& tokens) {
    const Token* too_deep = nullptr;
    const Token* too_long_run = nullptr;
    const Token* too_long_word = nullptr;
    size_t depth = 0;
    size_t run_start = 0;  // index in the stream, pragma tokens left out
    size_t count = 0;
    const Token* run_first = nullptr;
    for (const Token& token : tokens) {
        if (token.kind == TokenKind::kPragmaPackMatrix) continue;
        if (token.kind == TokenKind::kEnd) break;
        const size_t index = count++;
        if (index == run_start) run_first = &token;
        const char c = SingleCharacter(token);
        if (IsOpening(c)) {
            if (++depth > kMaxNestingDepth && !too_deep) too_deep = &token;
        } else if (IsClosing(c) && depth > 0) {
            --depth;
        }
        if (EndsRun(c)) {
            run_start = index + 1;
        } else if (index - run_start >= kMaxStatementTokens && !too_long_run) {
            too_long_run = run_first;
        }
        if (IsWord(token) && token.text.size() > kMaxWordLength && !too_long_word) {
            too_long_word = &token;
        }
        if (too_deep) break;  // nothing else would be reported
    }
    if (too_deep) {
        return LimitBreach{too_deep->where, "brackets nested more than " +
                                                std::to_string(kMaxNestingDepth) +
                                                " deep; split the expression or the block"};
    }
    if (too_long_run) {
        return LimitBreach{too_long_run->where,
                           "statement too long (more than " + std::to_string(kMaxStatementTokens) +
                               " tokens without ';', ',', '{' or '}'); split it"};
    }
    if (too_long_word) {
        return LimitBreach{
            too_long_word->where,
            "name or number longer than " + std::to_string(kMaxWordLength) + " characters"};
    }
    return std::nullopt;
}

}  // namespace hlsl::parsing
