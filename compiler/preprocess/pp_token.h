// The preprocessor's own token: text viewed in storage that outlives the run
// (source files, macro bodies, the text arena), so copying one is cheap.
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics.h"

namespace hlsl {

enum class PpKind : uint8_t {
    kIdentifier,
    kNumber,  // any pp-number; classified only when it reaches the output
    kString,  // "..." with the quotes
    kChar,    // '...': lexed so skipped code and macro bodies can hold one
    kPunctuator,
    kHeaderName,  // <file> or "file" right after #include, delimiters kept
    kNewline,
    kEof,
    kPlacemarker,  // an empty argument, while a macro's ## are pasted
};

enum PpFlag : uint8_t {
    kAtLineStart = 1,  // first token of a logical line
    kSpaceBefore = 2,  // whitespace or a comment precedes it
    kNoExpand = 4,     // named a macro that was being expanded: stays as is
    kFromMacro = 8,    // produced by a macro expansion
};

struct PpToken {
    std::string_view text;
    SourceLocation where;
    PpKind kind = PpKind::kEof;
    uint8_t flags = 0;
    // In a function-like macro's body: 1 + the parameter index, or 0.
    uint16_t param = 0;

    bool Is(std::string_view punctuator) const {
        return kind == PpKind::kPunctuator && text == punctuator;
    }
    bool IsEnd() const { return kind == PpKind::kNewline || kind == PpKind::kEof; }
};

}  // namespace hlsl
