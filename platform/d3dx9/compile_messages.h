// Compiler messages in the form editors jump to: "FILE(LINE,COL): error: TEXT".
#pragma once

#include <string>
#include <vector>

namespace stand_in {

struct SourceLocation {
    std::string file;
    int line = 1;
    int column = 1;
};

struct Diagnostic {
    enum class Severity { kError, kWarning };
    Severity severity = Severity::kError;
    SourceLocation where;
    std::string text;
};

Diagnostic ErrorAt(SourceLocation where, std::string text);
Diagnostic WarningAt(SourceLocation where, std::string text);

// One line per diagnostic, each ending with "\n".
std::string FormatDiagnostics(const std::vector<Diagnostic>& diagnostics);

bool HasError(const std::vector<Diagnostic>& diagnostics);

}  // namespace stand_in
