// Source bytes to pp-tokens, one file at a time: line splices, comments and
// the three line-end conventions handled here, locations mapped by #line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "preprocess/pp_token.h"
#include "preprocess/reporter.h"
#include "preprocess/text_arena.h"

namespace hlsl {

class Lexer {
public:
    // `text` must outlive the lexer and every token it returns.
    Lexer(std::string_view text, uint32_t file, TextArena* arena, Reporter* reporter);

    // The next token; kNewline at each line end, then kEof for good.
    void Next(PpToken* token);

    // Right after `#include`: a "file" or <file> taken verbatim. False (and
    // nothing consumed) when the line holds something else.
    bool NextHeaderName(PpToken* token);

    // The rest of the logical line as written, comments dropped, spaces
    // collapsed; consumes up to (not including) the line end.
    std::string RestOfLine();

    // Quiet: skipped code, where stray characters are no error.
    void set_quiet(bool quiet) { quiet_ = quiet; }

    // #line, called once its line end is consumed: the line the lexer is on
    // now is reported as `line` of `file`.
    void MapLines(uint32_t line, uint32_t file);

    SourceLocation Here() const { return Map(line_, column_); }

private:
    struct Cursor {
        size_t pos = 0;
        uint32_t line = 1;
        uint32_t column = 1;
    };

    int Cur() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    // The byte `ahead` bytes on, past splices; direct unless a backslash is near.
    int Peek(size_t ahead) const {
        size_t p = pos_ + ahead;
        if (p >= text_.size()) return PeekSpliced(ahead);
        for (size_t i = pos_ + 1; i <= p; ++i) {
            if (text_[i] == '\\') return PeekSpliced(ahead);
        }
        return static_cast<unsigned char>(text_[p]);
    }
    int PeekSpliced(size_t ahead) const;
    void Advance() {
        if (pos_ >= text_.size()) return;
        ++pos_;
        ++column_;
        token_end_ = pos_;
        if (pos_ < text_.size() && text_[pos_] == '\\') SkipSplices();
    }
    void SkipSplices();
    // From a horizontal space, the run of them.
    void SkipSpaceRun() {
        size_t p = pos_ + 1;
        while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
        column_ += static_cast<uint32_t>(p - pos_);
        pos_ = p;
        token_end_ = p;
        if (Cur() == '\\') SkipSplices();
    }
    void ConsumeNewline();
    bool SkipSpaceAndComments();  // true when anything was skipped
    void SkipBlockComment();

    void LexIdentifier();
    void LexNumber();
    void LexQuoted(int quote);
    bool LexPunctuator();
    void LexBackslash();
    void SkipInvalid();

    std::string_view TokenText(size_t start) const {
        if (last_splice_ == SIZE_MAX || last_splice_ < start || last_splice_ >= token_end_) {
            return text_.substr(start, token_end_ - start);
        }
        return SplicedText(start);
    }
    std::string_view SplicedText(size_t start) const;
    SourceLocation Map(uint32_t line, uint32_t column) const {
        return {file_, line + line_offset_, column};
    }
    Cursor Save() const { return {pos_, line_, column_}; }
    void Restore(const Cursor& c) {
        pos_ = c.pos;
        line_ = c.line;
        column_ = c.column;
    }

    std::string_view text_;
    uint32_t file_;
    TextArena* arena_;
    Reporter* reporter_;
    size_t pos_ = 0;
    size_t token_end_ = 0;           // just past the last byte of the token being lexed
    size_t last_splice_ = SIZE_MAX;  // where the latest splice began
    uint32_t line_ = 1;              // physical
    uint32_t column_ = 1;
    uint32_t line_offset_ = 0;  // reported = physical + offset, wrapping like #line does
    bool at_line_start_ = true;
    bool quiet_ = false;
};

}  // namespace hlsl
