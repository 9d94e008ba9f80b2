// A file's tokens as macro calls see them: line ends are spaces, directives
// are carried out where they stand (as Windows does inside a call's
// arguments), and an argument list stops at the end of the file.
#pragma once

#include "preprocess/lexer.h"
#include "preprocess/token_source.h"

namespace hlsl {

// Carries out a directive met inside a macro call, and any lines it skips.
class CallDirectives {
public:
    virtual void DirectiveInCall(const PpToken& hash) = 0;

protected:
    ~CallDirectives() = default;
};

class FileSource : public TokenSource {
public:
    FileSource(Lexer* lexer, CallDirectives* directives) : lexer_(lexer), directives_(directives) {}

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
            if (token->kind == PpKind::kEof) {
                Unget(*token);
                return false;
            }
            if (token->Is("#") && (token->flags & kAtLineStart)) {
                directives_->DirectiveInCall(*token);
                continue;
            }
            return true;
        }
    }

    // Looks no further than the first token of the next line, so that no
    // directive is run to learn that a name is not called.
    bool TakeCallParen(bool* next_line) override {
        PpToken token;
        NextRaw(&token);
        *next_line = token.kind == PpKind::kNewline;
        if (*next_line) NextRaw(&token);
        bool call = token.Is("(") && !*next_line;
        *next_line = *next_line && token.Is("(");
        if (!call) Unget(token);
        return call;
    }

    void Unget(const PpToken& token) {
        pushed_ = token;
        has_pushed_ = true;
    }

private:
    Lexer* lexer_;
    CallDirectives* directives_;
    PpToken pushed_;
    bool has_pushed_ = false;
};

}  // namespace hlsl
