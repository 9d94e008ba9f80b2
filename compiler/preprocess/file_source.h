// A file's tokens as macro calls see them: line ends are spaces, and an
// argument list stops at a directive or the end of the file.
#pragma once

#include "preprocess/lexer.h"
#include "preprocess/token_source.h"

namespace hlsl {

class FileSource : public TokenSource {
public:
    explicit FileSource(Lexer* lexer) : lexer_(lexer) {}

    // Every token, line ends and directive starts included.
    void NextRaw(PpToken* token) {
        if (has_pushed_) {
            *token = pushed_;
            has_pushed_ = false;
            return;
        }
        lexer_->Next(token);
    }

    bool Next(PpToken* token) override {
        for (;;) {
            NextRaw(token);
            if (token->kind == PpKind::kNewline) continue;
            if (token->kind == PpKind::kEof || (token->Is("#") && (token->flags & kAtLineStart))) {
                Unget(*token);
                return false;
            }
            return true;
        }
    }

    void Unget(const PpToken& token) override {
        pushed_ = token;
        has_pushed_ = true;
    }

private:
    Lexer* lexer_;
    PpToken pushed_;
    bool has_pushed_ = false;
};

}  // namespace hlsl
