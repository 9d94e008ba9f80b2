// Compiler messages in the form editors jump to: "FILE(LINE,COL): error: TEXT".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlsl {

// A place in the source; `file` indexes the compile's file table (0 is the
// main file).
struct SourceLocation {
    uint32_t file = 0;
    uint32_t line = 1;
    uint32_t column = 1;
};

struct Diagnostic {
    enum class Severity { kError, kWarning };
    Severity severity = Severity::kError;
    SourceLocation where;
    std::string text;
};

class Diagnostics {
public:
    void Error(SourceLocation where, std::string text);
    void Warning(SourceLocation where, std::string text);
    bool HasError() const { return errors_ > 0; }
    const std::vector<Diagnostic>& list() const { return list_; }

    // One line per diagnostic, each ending with "\n"; `files` names the file table.
    std::string Format(const std::vector<std::string>& files) const;

private:
    std::vector<Diagnostic> list_;
    size_t errors_ = 0;
};

}  // namespace hlsl
