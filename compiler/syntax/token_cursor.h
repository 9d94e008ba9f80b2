// A position in the token stream for the parser: looks ahead without
// copying, can go back to a saved position, knows what each word is, and
// steps over the #pragma pack_matrix tokens, remembering each it passed.
// Reading the stream in, it also checks the stream's limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "preprocess/token.h"
#include "syntax/token_limits.h"
#include "syntax/type_names.h"

namespace hlsl::syntax {

class TokenCursor {
public:
    explicit TokenCursor(const std::vector<Token>& tokens);

    const LimitWatch& limits() const { return limits_; }

    const Token& Peek() const { return At(index_); }
    // The token `ahead` places after the current one.
    const Token& PeekAhead(size_t ahead) const;
    void Advance() {
        if (index_ >= tokens_.size() || tokens_[index_].kind == TokenKind::kEnd) return;
        previous_ = index_;
        ++index_;
        if (index_ < tokens_.size() && tokens_[index_].kind == TokenKind::kPragmaPackMatrix) {
            index_ = SkipPragmas(index_);
        }
    }

    // What an identifier token of this stream is; nullptr for an ordinary name
    // or any other token.
    const WordInfo* WordOf(const Token& token) const {
        // As addresses, so that one unsigned comparison rules out a token
        // before the stream as well as one after it (end_).
        const uintptr_t offset =
            reinterpret_cast<uintptr_t>(&token) - reinterpret_cast<uintptr_t>(tokens_.data());
        if (offset >= tokens_.size() * sizeof(Token)) return nullptr;
        return facts_[offset / sizeof(Token)].word;
    }

    // A punctuator's text as one number, for quick comparison; 0 for any
    // other token. Every HLSL punctuator is at most three characters long.
    static constexpr uint32_t Pack(std::string_view text) {
        if (text.empty() || text.size() > 3) return 0;
        uint32_t code = static_cast<uint32_t>(text.size()) << 24;
        for (size_t i = 0; i < text.size(); ++i) {
            code |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
        }
        return code;
    }
    uint32_t PunctuatorCode() const { return facts_[index_].code; }

    bool AtEnd() const { return Peek().kind == TokenKind::kEnd; }
    bool Is(std::string_view punctuator) const { return PunctuatorCode() == Pack(punctuator); }
    Keyword KeywordOf(const Token& token) const {
        const WordInfo* word = WordOf(token);
        return word ? word->keyword : Keyword::kNone;
    }
    bool IsWord(Keyword keyword) const {
        const WordInfo* word = facts_[index_].word;
        return word && word->keyword == keyword;
    }
    bool Accept(std::string_view punctuator) {
        if (!Is(punctuator)) return false;
        Advance();
        return true;
    }
    bool AcceptWord(Keyword keyword) {
        if (!IsWord(keyword)) return false;
        Advance();
        return true;
    }

    size_t position() const { return index_; }
    // The position of the token Advance() last stepped past.
    size_t previous_position() const { return previous_; }
    void Rewind(size_t position) { index_ = position; }

    // The pack_matrix tokens passed since the last call, in order, each once.
    std::vector<const Token*> TakePragmas();
    // Forgets the passed pragmas that stand between two positions.
    void DropPragmasBetween(size_t begin, size_t end);

    static bool IsPunctuator(const Token& token, std::string_view text) {
        return token.kind == TokenKind::kPunctuator && SameText(token, text);
    }

private:
    static bool SameText(const Token& token, std::string_view text) {
        return token.text.size() == text.size() &&
               std::memcmp(token.text.data(), text.data(), text.size()) == 0;
    }
    // The character of a one-character punctuator's Pack() code, or '\0'.
    static char SingleCharacter(uint32_t code) {
        return code >> 24 == 1 ? static_cast<char>(code & 0xFF) : '\0';
    }
    const Token& At(size_t index) const { return index < tokens_.size() ? tokens_[index] : end_; }
    // From `index`, the first token that is no pragma; records the pragmas passed.
    size_t SkipPragmas(size_t index);
    size_t NextNonPragma(size_t index) const;

    const std::vector<Token>& tokens_;
    struct Facts {
        const WordInfo* word;  // of an identifier
        uint32_t code;         // Pack() of a punctuator
    };
    // Per token, and one for the position past the last (a stream without its
    // kEnd), so that the current position always has facts.
    std::vector<Facts> facts_;
    LimitWatch limits_;
    Token end_;  // stands for a stream that lacks its closing kEnd
    size_t index_ = 0;
    size_t previous_ = 0;
    size_t passed_up_to_ = 0;      // pragmas before this position are recorded already
    std::vector<size_t> pragmas_;  // positions of recorded pragmas not taken yet
};

}  // namespace hlsl::syntax
