#include "d3dx9/compile_messages.h"

namespace stand_in {

Diagnostic ErrorAt(SourceLocation where, std::string text) {
    return Diagnostic{Diagnostic::Severity::kError, std::move(where), std::move(text)};
}

Diagnostic WarningAt(SourceLocation where, std::string text) {
    return Diagnostic{Diagnostic::Severity::kWarning, std::move(where), std::move(text)};
}

// Keeps the order of the list, without sorting or merging; an empty list gives an empty string.
std::string FormatDiagnostics(const std::vector<Diagnostic>& diagnostics) {
    std::string out;
    for (const Diagnostic& d : diagnostics) {
        out += d.where.file + "(" + std::to_string(d.where.line) + "," +
               std::to_string(d.where.column) +
               "): " + (d.severity == Diagnostic::Severity::kError ? "error: " : "warning: ") +
               d.text + "\n";
    }
    return out;
}

// Warnings alone do not count, so a list holding only those, or nothing, gives false.
bool HasError(const std::vector<Diagnostic>& diagnostics) {
    for (const Diagnostic& d : diagnostics) {
        if (d.severity == Diagnostic::Severity::kError) return true;
    }
    return false;
}

}  // namespace stand_in
