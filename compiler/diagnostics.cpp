/*
 * Collects errors and warnings in the order they are reported and prints them in that order,
 * keeping a separate count of errors for HasError to read.
 */
#include "diagnostics.h"

namespace hlsl {

void Diagnostics::Error(SourceLocation where, std::string text) {
    list_.push_back({Diagnostic::Severity::kError, where, std::move(text)});
    ++errors_;
}

void Diagnostics::Warning(SourceLocation where, std::string text) {
    list_.push_back({Diagnostic::Severity::kWarning, where, std::move(text)});
}

std::string Diagnostics::Format(const std::vector<std::string>& files) const {
    std::string out;
    for (const Diagnostic& d : list_) {
        // An index past the table prints "?" for the path, so the message itself is still shown.
        out += d.where.file < files.size() ? files[d.where.file] : std::string("?");
        out += '(' + std::to_string(d.where.line) + ',' + std::to_string(d.where.column) + "): ";
        out += d.severity == Diagnostic::Severity::kError ? "error: " : "warning: ";
        out += d.text;
        out += '\n';
    }
    return out;
}

}  // namespace hlsl
