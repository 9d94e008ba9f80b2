#include "preprocess/lexer.h"

#include <array>

#include "preprocess/char_class.h"

namespace hlsl {
namespace {

using preprocess::IsDigit;
using preprocess::IsHorizontalSpace;
using preprocess::IsIdentChar;
using preprocess::IsIdentStart;
using preprocess::IsNewline;

// Bytes that can start no token; a run of them is one error.
bool IsInvalid(int c) {
    if (c < 0) return false;
    if (c >= 0x80 || c == 0x7F) return true;
    if (c < 0x20) return !IsHorizontalSpace(c) && !IsNewline(c);
    return c == '@' || c == '$' || c == '`';
}

// What a token's first byte says about it: one dispatch per token.
enum class Start : uint8_t {
    kInvalid,
    kSpace,
    kNewline,
    kLetter,
    kDigit,
    kDot,
    kQuote,
    kSlash,
    kPunctuator,
};

constexpr std::array<Start, 256> MakeStartTable() {
    std::array<Start, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (IsIdentStart(c)) {
            table[c] = Start::kLetter;
        } else if (IsDigit(c)) {
            table[c] = Start::kDigit;
        } else if (IsHorizontalSpace(c)) {
            table[c] = Start::kSpace;
        } else if (IsNewline(c)) {
            table[c] = Start::kNewline;
        }
    }
    // A backslash not ending its line is a token of its own, as on Windows.
    for (char c : std::string_view("{}[]();,?:~!+-*%<>=&|^#\\")) {
        table[static_cast<unsigned char>(c)] = Start::kPunctuator;
    }
    table['.'] = Start::kDot;
    table['"'] = Start::kQuote;
    table['\''] = Start::kQuote;
    table['/'] = Start::kSlash;
    return table;
}
constexpr std::array<Start, 256> kStart = MakeStartTable();

}  // namespace

Lexer::Lexer(std::string_view text, uint32_t file, TextArena* arena, Reporter* reporter)
    : text_(text), file_(file), arena_(arena), reporter_(reporter) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    SkipSplices();
}

void Lexer::MapLines(uint32_t line, uint32_t file) {
    line_offset_ = line - line_;
    file_ = file;
}

int Lexer::PeekSpliced(size_t ahead) const {
    size_t p = pos_;
    for (size_t i = 0; i < ahead && p < text_.size(); ++i) {
        ++p;
        while (p + 1 < text_.size() && text_[p] == '\\' && IsNewline(text_[p + 1])) {
            p += (text_[p + 1] == '\r' && p + 2 < text_.size() && text_[p + 2] == '\n') ? 3 : 2;
        }
    }
    return p < text_.size() ? static_cast<unsigned char>(text_[p]) : -1;
}

void Lexer::SkipSplices() {
    while (pos_ + 1 < text_.size() && text_[pos_] == '\\' && IsNewline(text_[pos_ + 1])) {
        last_splice_ = pos_;
        pos_ += 2;
        if (text_[pos_ - 1] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        ++line_;
        column_ = 1;
    }
}

void Lexer::ConsumeNewline() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    column_ = 1;
    token_end_ = pos_;
    SkipSplices();
}

bool Lexer::SkipSpaceAndComments() {
    bool skipped = false;
    for (;;) {
        int c = Cur();
        if (IsHorizontalSpace(c)) {
            SkipSpaceRun();
        } else if (c == '/' && Peek(1) == '/') {
            while (Cur() >= 0 && !IsNewline(Cur())) Advance();
        } else if (c == '/' && Peek(1) == '*') {
            SkipBlockComment();
        } else {
            return skipped;
        }
        skipped = true;
    }
}

void Lexer::SkipBlockComment() {
    SourceLocation start = Here();
    Advance();
    Advance();
    for (;;) {
        int c = Cur();
        if (c < 0) {
            // Windows ends it with the file; said even in skipped code, as it
            // swallowed the rest of the file.
            reporter_->Warning(start, "unterminated comment ends at the end of the file");
            return;
        }
        if (IsNewline(c)) {
            ConsumeNewline();
        } else if (c == '*' && Peek(1) == '/') {
            Advance();
            Advance();
            return;
        } else {
            Advance();
        }
    }
}

void Lexer::Next(PpToken* token) {
    token->flags = 0;
    token->param = 0;
    bool space = false;
    for (;;) {
        if (pos_ >= text_.size()) {
            token->where = Here();
            token->kind = PpKind::kEof;
            token->text = {};
            return;
        }
        int c = static_cast<unsigned char>(text_[pos_]);
        Start start_kind = kStart[c];
        if (start_kind == Start::kSpace) {
            SkipSpaceRun();  // most often a single space; comments come round again
            space = true;
            continue;
        }
        if (start_kind == Start::kSlash && (Peek(1) == '/' || Peek(1) == '*')) {
            SkipSpaceAndComments();
            space = true;
            continue;
        }
        token->where = Here();
        size_t start = pos_;
        switch (start_kind) {
            case Start::kNewline:
                token->kind = PpKind::kNewline;
                token->text = {};
                ConsumeNewline();
                at_line_start_ = true;
                return;
            case Start::kLetter:
                LexIdentifier();
                token->kind = PpKind::kIdentifier;
                break;
            case Start::kDot:
                if (IsDigit(Peek(1))) {
                    LexNumber();
                    token->kind = PpKind::kNumber;
                } else {
                    LexPunctuator();
                    token->kind = PpKind::kPunctuator;
                }
                break;
            case Start::kDigit:
                LexNumber();
                token->kind = PpKind::kNumber;
                break;
            case Start::kQuote:
                LexQuoted(c);
                token->kind = c == '"' ? PpKind::kString : PpKind::kChar;
                break;
            case Start::kSlash:
            case Start::kPunctuator:
                LexPunctuator();
                token->kind = PpKind::kPunctuator;
                break;
            default:
                SkipInvalid();
                space = true;
                continue;
        }
        token->text = TokenText(start);
        if (space) token->flags |= kSpaceBefore;
        if (at_line_start_) token->flags |= kAtLineStart | kSpaceBefore;
        at_line_start_ = false;
        return;
    }
}

void Lexer::LexIdentifier() {
    for (;;) {
        size_t p = pos_;
        while (p < text_.size() && IsIdentChar(static_cast<unsigned char>(text_[p]))) ++p;
        column_ += static_cast<uint32_t>(p - pos_);
        pos_ = p;
        token_end_ = p;
        if (Cur() != '\\') return;
        SkipSplices();
        if (pos_ == p || !IsIdentChar(Cur())) return;
    }
}

void Lexer::LexNumber() {
    Advance();
    for (;;) {
        int c = Cur();
        if ((c == 'e' || c == 'E') && (Peek(1) == '+' || Peek(1) == '-')) {
            Advance();
            Advance();
        } else if (IsIdentChar(c) || c == '.') {
            Advance();
        } else {
            return;
        }
    }
}

void Lexer::LexQuoted(int quote) {
    SourceLocation start = Here();
    Advance();
    bool spans_lines = false;
    for (;;) {
        int c = Cur();
        // Windows lets a "..." string run on over line ends; skipped code is
        // read a line at a time, so there the line end closes it.
        if (IsNewline(c) && quote == '"' && !quiet_) {
            spans_lines = true;
            ConsumeNewline();
            continue;
        }
        if (c < 0 || IsNewline(c)) {
            if (!quiet_) {
                reporter_->Error(start, quote == '"' ? "unterminated string literal"
                                                     : "unterminated character literal");
            }
            return;
        }
        Advance();
        if (c == quote) {
            if (spans_lines) reporter_->Warning(start, "string literal spans lines");
            return;
        }
        if (c == '\\' && Cur() >= 0 && !IsNewline(Cur())) Advance();
    }
}

bool Lexer::LexPunctuator() {
    int c0 = Cur();
    int c1 = Peek(1);
    size_t length = 0;
    switch (c0) {
        case '{':
        case '}':
        case '[':
        case ']':
        case '(':
        case ')':
        case ';':
        case ',':
        case '?':
        case '~': length = 1; break;
        case '\\': LexBackslash(); return true;
        case '.': length = (c1 == '.' && Peek(2) == '.') ? 3 : 1; break;
        case '<':
        case '>':
            // << <<= <= and the same facing right
            length = c1 == c0 ? (Peek(2) == '=' ? 3 : 2) : (c1 == '=' ? 2 : 1);
            break;
        case '+':
        case '&':
        case '|': length = (c1 == c0 || c1 == '=') ? 2 : 1; break;
        case '-': length = (c1 == '-' || c1 == '=' || c1 == '>') ? 2 : 1; break;
        case '=':
        case '!':
        case '*':
        case '/':
        case '%':
        case '^': length = c1 == '=' ? 2 : 1; break;
        case ':': length = c1 == ':' ? 2 : 1; break;
        case '#': length = c1 == '#' ? 2 : 1; break;
        default: return false;
    }
    for (size_t i = 0; i < length; ++i) Advance();
    return true;
}

void Lexer::LexBackslash() {
    size_t p = pos_ + 1;
    while (p < text_.size() && IsHorizontalSpace(static_cast<unsigned char>(text_[p]))) ++p;
    if (!quiet_ && (p == text_.size() || IsNewline(static_cast<unsigned char>(text_[p])))) {
        reporter_->Warning(Here(), "backslash followed by spaces does not continue the line");
    }
    Advance();
}

void Lexer::SkipInvalid() {
    if (!quiet_) reporter_->Error(Here(), "invalid character in source");
    while (IsInvalid(Cur())) Advance();
}

std::string_view Lexer::SplicedText(size_t start) const {
    std::string_view raw = text_.substr(start, token_end_ - start);
    std::string clean;
    clean.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size() && IsNewline(raw[i + 1])) {
            i += (raw[i + 1] == '\r' && i + 2 < raw.size() && raw[i + 2] == '\n') ? 2 : 1;
            continue;
        }
        clean += raw[i];
    }
    return arena_->Keep(std::move(clean));
}

bool Lexer::NextHeaderName(PpToken* token) {
    SkipSpaceAndComments();
    int open = Cur();
    if (open != '"' && open != '<') return false;
    int close = open == '"' ? '"' : '>';
    Cursor before = Save();
    size_t start = pos_;
    token->where = Here();
    Advance();
    while (Cur() >= 0 && !IsNewline(Cur()) && Cur() != close) Advance();
    if (Cur() != close) {
        Restore(before);
        return false;
    }
    Advance();
    token->kind = PpKind::kHeaderName;
    token->flags = kSpaceBefore;
    token->param = 0;
    token->text = TokenText(start);
    at_line_start_ = false;
    return true;
}

std::string Lexer::RestOfLine() {
    std::string out;
    bool space = false;
    for (;;) {
        space |= SkipSpaceAndComments();
        int c = Cur();
        if (c < 0 || IsNewline(c)) return out;
        if (space && !out.empty()) out += ' ';
        space = false;
        out += static_cast<char>(c);
        Advance();
        if (c != '"') continue;
        while (Cur() >= 0 && !IsNewline(Cur())) {
            int s = Cur();
            out += static_cast<char>(s);
            Advance();
            if (s == '"') break;
            if (s == '\\' && Cur() >= 0 && !IsNewline(Cur())) {
                out += static_cast<char>(Cur());
                Advance();
            }
        }
    }
}

}  // namespace hlsl
