// The preprocessor's output: one token stream for the main file and every
// file it includes, macros expanded, directives gone.
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics.h"

namespace hlsl {

enum class TokenKind : uint8_t {
    kIdentifier,        // keywords too: the parser tells them apart
    kIntLiteral,        // 12, 0x1F, 017, 12u, 12L (text as written)
    kFloatLiteral,      // 1.0, .5, 1e3, 1.5f, 2.0h, 1.0L (text as written)
    kStringLiteral,     // "..." with the quotes
    kPunctuator,        // the longest operator or separator: ">>=", "::", "{", ...
    kPragmaPackMatrix,  // #pragma pack_matrix(row_major|column_major): text is the majority
    kEnd,               // once, last
};

struct Token {
    TokenKind kind = TokenKind::kEnd;
    std::string_view text;  // in PreprocessOutput::texts
    // Where the token is written; a token from a macro expansion is placed at
    // the macro's use.
    SourceLocation where;
};

}  // namespace hlsl
