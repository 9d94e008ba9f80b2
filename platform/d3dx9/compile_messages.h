// Compiler messages in the form editors jump to: "FILE(LINE,COL): error: TEXT".
#pragma once

#include <functional>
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

// The text of a source file by the path glslang reported it under; empty when unknown.
using SourceLookup = std::function<const std::string*(const std::string& path)>;

// glslang's info log ("ERROR: file:line: 'tok' : text") as diagnostics. The
// front end's knock-on lines are dropped; messages without a location land at
// (1,1) of fallback_file; a missing column is found from the quoted token.
std::vector<Diagnostic> ParseFrontEndLog(const std::string& log, const std::string& fallback_file,
                                         const SourceLookup& sources);

}  // namespace stand_in
