#include "syntax/token_cursor.h"

#include <algorithm>

namespace hlsl::syntax {

TokenCursor::TokenCursor(const std::vector<Token>& tokens) : tokens_(tokens) {
    if (!tokens.empty()) end_.where = tokens.back().where;
    facts_.reserve(tokens.size() + 1);
    bool ended = false;
    for (const Token& token : tokens) {
        const Facts facts{token.kind == TokenKind::kIdentifier ? ClassifyWord(token.text) : nullptr,
                          token.kind == TokenKind::kPunctuator ? Pack(token.text) : 0};
        facts_.push_back(facts);
        ended = ended || token.kind == TokenKind::kEnd;
        if (!ended && token.kind != TokenKind::kPragmaPackMatrix && !limits_.decided()) {
            limits_.See(token, SingleCharacter(facts.code));
        }
    }
    facts_.push_back({nullptr, 0});
    index_ = SkipPragmas(0);
}

const Token& TokenCursor::PeekAhead(size_t ahead) const {
    size_t index = index_;
    for (size_t i = 0; i < ahead && index < tokens_.size(); ++i) index = NextNonPragma(index + 1);
    return At(index);
}

std::vector<const Token*> TokenCursor::TakePragmas() {
    std::vector<const Token*> taken;
    for (size_t index : pragmas_) taken.push_back(&tokens_[index]);
    pragmas_.clear();
    return taken;
}

void TokenCursor::DropPragmasBetween(size_t begin, size_t end) {
    pragmas_.erase(std::remove_if(pragmas_.begin(), pragmas_.end(),
                                  [&](size_t index) { return index > begin && index < end; }),
                   pragmas_.end());
}

size_t TokenCursor::SkipPragmas(size_t index) {
    for (; index < tokens_.size() && tokens_[index].kind == TokenKind::kPragmaPackMatrix; ++index) {
        // After a rewind the same pragma is passed again: record it once.
        if (index >= passed_up_to_) {
            pragmas_.push_back(index);
            passed_up_to_ = index + 1;
        }
    }
    return index;
}

size_t TokenCursor::NextNonPragma(size_t index) const {
    while (index < tokens_.size() && tokens_[index].kind == TokenKind::kPragmaPackMatrix) ++index;
    return index;
}

}  // namespace hlsl::syntax
