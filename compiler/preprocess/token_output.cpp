#include "preprocess/token_output.h"

#include <string>

#include "preprocess/bounds.h"
#include "preprocess/char_class.h"
#include "preprocess/number_literal.h"

namespace hlsl {
namespace {

TokenKind KindOf(NumberForm form) {
    return form == NumberForm::kFloat ? TokenKind::kFloatLiteral : TokenKind::kIntLiteral;
}

}  // namespace

void TokenOutput::StopAtBound(SourceLocation where) {
    if (tokens_->size() >= preprocess::kMaxOutputTokens) {
        reporter_->Fatal(where, "the shader expands to more than " +
                                    std::to_string(preprocess::kMaxOutputTokens) + " tokens");
    } else {
        reporter_->Fatal(where, "the shader expands to too much text");
    }
}

void TokenOutput::Emit(const PpToken& token) {
    switch (token.kind) {
        case PpKind::kIdentifier: Push(TokenKind::kIdentifier, token.text, token.where); return;
        case PpKind::kNumber: EmitNumber(token); return;
        case PpKind::kString:
        case PpKind::kHeaderName: Push(TokenKind::kStringLiteral, token.text, token.where); return;
        case PpKind::kChar: Refuse(token); return;
        case PpKind::kPunctuator:
            // A stray # or ## reaches the parser, as on Windows, which refuses it there.
            if (token.text == "...") {
                Refuse(token);
                return;
            }
            Push(TokenKind::kPunctuator, token.text, token.where);
            return;
        case PpKind::kNewline:
        case PpKind::kEof:
        case PpKind::kPlacemarker: return;
    }
}

void TokenOutput::Refuse(const PpToken& token) {
    if (token.kind == PpKind::kChar) {
        reporter_->Error(token.where, "character literals are not supported");
    } else {
        reporter_->Error(token.where, "unexpected '" + std::string(token.text) + "'");
    }
}

void TokenOutput::EmitPackMatrix(std::string_view majority, SourceLocation where) {
    Push(TokenKind::kPragmaPackMatrix, majority, where);
}

void TokenOutput::Finish(SourceLocation where) {
    Token& end = tokens_->emplace_back();
    end.kind = TokenKind::kEnd;
    end.where = where;
}

void TokenOutput::EmitNumber(const PpToken& token) {
    NumberScan scan = ScanNumber(token.text);
    if (scan.length == token.text.size()) {
        Push(KindOf(scan.form), token.text, token.where);
        return;
    }
    if (!SplitNumber(token)) {
        reporter_->Error(token.where, "invalid numeric literal '" + std::string(token.text) + "'");
    }
}

// A pp-number such as 1.0.xxx or 2.x is a literal with swizzles: the
// number, then '.' and a name, as many times as written.
bool TokenOutput::SplitNumber(const PpToken& token) {
    std::string_view text = token.text;
    NumberScan scan = ScanNumber(text);
    size_t length = scan.length;
    if (length == 0) return false;
    if (text[length - 1] == '.' && length < text.size() && preprocess::IsIdentStart(text[length])) {
        // In 2.x the dot starts the swizzle.
        --length;
        scan = ScanNumber(text.substr(0, length));
        if (scan.length != length) return false;
    }
    struct Piece {
        TokenKind kind;
        size_t offset;
        size_t length;
    };
    std::vector<Piece> pieces{{KindOf(scan.form), 0, length}};
    size_t pos = length;
    while (pos < text.size()) {
        if (text[pos] != '.' || pos + 1 >= text.size() ||
            !preprocess::IsIdentStart(text[pos + 1])) {
            return false;
        }
        pieces.push_back({TokenKind::kPunctuator, pos, 1});
        size_t start = ++pos;
        while (pos < text.size() && preprocess::IsIdentChar(text[pos])) ++pos;
        pieces.push_back({TokenKind::kIdentifier, start, pos - start});
    }
    for (const Piece& piece : pieces) {
        SourceLocation where = token.where;
        if (!(token.flags & kFromMacro)) where.column += static_cast<uint32_t>(piece.offset);
        Push(piece.kind, text.substr(piece.offset, piece.length), where);
    }
    return true;
}

}  // namespace hlsl
