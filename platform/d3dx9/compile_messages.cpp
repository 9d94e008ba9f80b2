#include "d3dx9/compile_messages.h"

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>

#include "d3dx9/source_scan.h"

namespace stand_in {

namespace {

bool IsKnockOnLine(const std::string& text, bool after_error) {
    // The parser's "expected a declaration" after an earlier error is it giving up.
    if (after_error && text == "'declaration' : Expected") return true;
    return text.empty() || text.find("compilation terminated") != std::string::npos ||
           text.find("compilation errors") != std::string::npos ||
           text.find("No code generated") != std::string::npos;
}

bool IsSyntaxError(const std::string& text) {
    const std::string suffix = ": Expected";
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The first non-empty 'quoted' token of a glslang message.
std::string QuotedToken(const std::string& text) {
    for (size_t open = text.find('\''); open != std::string::npos;
         open = text.find('\'', open + 1)) {
        const size_t close = text.find('\'', open + 1);
        if (close == std::string::npos) return {};
        if (close > open + 1) return text.substr(open + 1, close - open - 1);
        open = close;
    }
    return {};
}

}  // namespace

Diagnostic ErrorAt(SourceLocation where, std::string text) {
    return Diagnostic{Diagnostic::Severity::kError, std::move(where), std::move(text)};
}

Diagnostic WarningAt(SourceLocation where, std::string text) {
    return Diagnostic{Diagnostic::Severity::kWarning, std::move(where), std::move(text)};
}

std::string FormatDiagnostics(const std::vector<Diagnostic>& diagnostics) {
    std::string out;
    for (const Diagnostic& d : diagnostics) {
        out += d.where.file + "(" + std::to_string(d.where.line) + "," +
               std::to_string(d.where.column) + "): " +
               (d.severity == Diagnostic::Severity::kError ? "error: " : "warning: ") + d.text +
               "\n";
    }
    return out;
}

bool HasError(const std::vector<Diagnostic>& diagnostics) {
    for (const Diagnostic& d : diagnostics) {
        if (d.severity == Diagnostic::Severity::kError) return true;
    }
    return false;
}

std::vector<Diagnostic> ParseFrontEndLog(const std::string& log, const std::string& fallback_file,
                                         const SourceLookup& sources) {
    // "file:line: text" or "file:line:col: text"; the file may itself hold colons.
    static const std::regex located(R"(^(.*?):(\d+):(?:(\d+):)?\s(.*)$)");
    // The parser's last word names where it stopped: "file(line): error at
    // column N, HLSL parsing failed." The token it quotes in "'x' : Expected"
    // is the one it wanted, not the one it found there.
    static const std::regex stopped(R"(^(.*)\((\d+)\): error at column (\d+), HLSL parsing failed)");
    std::optional<SourceLocation> parse_stop;
    std::smatch stop;
    std::istringstream scan(log);
    for (std::string line; std::getline(scan, line);) {
        line = Trim(line);
        if (std::regex_search(line, stop, stopped))
            parse_stop = SourceLocation{stop[1], std::stoi(stop[2]), std::stoi(stop[3])};
    }
    bool syntax_error_reported = false;

    std::vector<Diagnostic> out;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trim(line);
        Diagnostic d;
        if (line.rfind("ERROR:", 0) == 0) {
            line = Trim(line.substr(6));
        } else if (line.rfind("WARNING:", 0) == 0) {
            d.severity = Diagnostic::Severity::kWarning;
            line = Trim(line.substr(8));
        } else if (line.rfind("INTERNAL ERROR:", 0) == 0) {
            line = Trim(line.substr(15));
        } else {
            continue;  // continuation or summary lines
        }
        std::smatch m;
        if (std::regex_match(line, m, located)) {
            d.where.file = m[1];
            d.where.line = std::max(1, std::stoi(m[2]));
            d.text = Trim(m[4]);
            if (m[3].matched) {
                d.where.column = std::stoi(m[3]);
            } else if (const std::string* text = sources(d.where.file)) {
                d.where.column = ColumnOfToken(*text, d.where.line, QuotedToken(d.text));
            }
        } else {
            d.where.file = fallback_file;
            d.text = line;
        }
        if (IsKnockOnLine(d.text, HasError(out))) continue;
        if (parse_stop && IsSyntaxError(d.text)) {
            // Everything after the first is the parser's recovery talking.
            if (syntax_error_reported) continue;
            syntax_error_reported = true;
            if (parse_stop->file == d.where.file && parse_stop->line == d.where.line)
                d.where.column = parse_stop->column;
            d.text = "syntax error: " + QuotedToken(d.text) + " expected";
        }
        out.push_back(std::move(d));
    }
    // A stray token at the top level stops the parser without any other word.
    if (parse_stop && !HasError(out)) out.push_back(ErrorAt(*parse_stop, "syntax error"));
    return out;
}

}  // namespace stand_in
