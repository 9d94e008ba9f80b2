/*
 * Splits HLSL text into words and single punctuation characters with their positions, and answers
 * simple questions over that list. ScanTokens makes one pass over the source; the Find functions
 * and DeclarationHasInitializer then walk its result without seeing the text again. ColumnOfToken
 * is separate: it searches one line of raw source. Nothing is kept between calls.
 */
#include "d3dx9/source_scan.h"

#include <algorithm>
#include <cctype>

namespace stand_in {

namespace {

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// Operators come out one character at a time, so "==" is two "=" tokens and "1.5" is "1", ".",
// "5". Code matching tokens has to expect that.
std::vector<SourceToken> ScanTokens(const std::string& source) {
    std::vector<SourceToken> tokens;
    // About one token per four characters of shader code; beyond a large
    // shader's worth the vector grows as usual.
    tokens.reserve(std::min<size_t>(source.size() / 4, size_t{1} << 16));
    int line = 1;
    size_t line_start = 0;
    size_t i = 0;
    const size_t n = source.size();
    // Captures line_start by reference, so it must be called before the scan moves on to another
    // line.
    auto column = [&](size_t at) { return static_cast<int>(at - line_start) + 1; };
    while (i < n) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            line_start = ++i;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            while (i < n && source[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            i += 2;
            while (i < n && !(source[i] == '*' && i + 1 < n && source[i + 1] == '/')) {
                if (source[i] == '\n') {
                    ++line;
                    line_start = i + 1;
                }
                ++i;
            }
            i = i < n ? i + 2 : n;
        } else if (c == '"') {
            ++i;
            while (i < n && source[i] != '"' && source[i] != '\n') i += source[i] == '\\' ? 2 : 1;
            // A string left open at the end of its line ends there, and the newline stays for the
            // main loop to count.
            if (i < n && source[i] == '"') ++i;
        } else if (IsWordChar(c)) {
            const size_t start = i;
            while (i < n && IsWordChar(source[i])) ++i;
            tokens.push_back({source.substr(start, i - start), line, column(start)});
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            tokens.push_back({std::string(1, c), line, column(i)});
            ++i;
        }
    }
    return tokens;
}

int ColumnOfToken(const std::string& source, int line, const std::string& token) {
    if (token.empty()) return 1;
    size_t start = 0;
    for (int l = 1; l < line; ++l) {
        start = source.find('\n', start);
        if (start == std::string::npos) return 1;
        ++start;
    }
    const size_t end = std::min(source.find('\n', start), source.size());
    const std::string text = source.substr(start, end - start);
    // Word boundaries apply only if the token starts and ends with word characters; punctuation
    // matches anywhere. Looking for "uv" in "float2 uv2 = uv;" rejects offset 7, where a "2"
    // follows, and returns column 14.
    const bool word = IsWordChar(token.front()) && IsWordChar(token.back());
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
        const bool bounded = !word || ((at == 0 || !IsWordChar(text[at - 1])) &&
                                       (at + token.size() == text.size() ||
                                        !IsWordChar(text[at + token.size()])));
        if (bounded) return static_cast<int>(at) + 1;
    }
    return 1;
}

std::optional<SourceToken> FindCall(const std::vector<SourceToken>& tokens,
                                    const std::string& name) {
    // Written as i + 1 < size because size() - 1 would wrap around on an empty list. A definition
    // of the function matches as well as a call.
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].text == name && tokens[i + 1].text == "(") return tokens[i];
    }
    return std::nullopt;
}

std::optional<SourceToken> FindNestingDeeperThan(const std::vector<SourceToken>& tokens,
                                                 int max_depth) {
    int depth = 0;
    for (const SourceToken& token : tokens) {
        const std::string& t = token.text;
        if (t == "(" || t == "[" || t == "{") {
            // With max_depth 2, "(((" returns the third parenthesis. The three bracket kinds share
            // one counter and are not matched against each other.
            if (++depth > max_depth) return token;
        } else if ((t == ")" || t == "]" || t == "}") && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<SourceToken> FindRunLongerThan(const std::vector<SourceToken>& tokens,
                                             size_t max_tokens) {
    size_t run_start = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        if (t == ";" || t == "," || t == "{" || t == "}") {
            // The separator belongs to no run. With max_tokens 3, "a + b;" passes, while "a + b +
            // c;" trips at index 3 and returns "a".
            run_start = i + 1;
        } else if (i - run_start >= max_tokens) {
            return tokens[run_start];
        }
    }
    return std::nullopt;
}

std::optional<SourceToken> FindWordLongerThan(const std::vector<SourceToken>& tokens,
                                              size_t max_length) {
    for (const SourceToken& token : tokens) {
        if (token.text.size() > max_length) return token;
    }
    return std::nullopt;
}

bool DeclarationHasInitializer(const std::vector<SourceToken>& tokens, int line, int column) {
    size_t i = 0;
    while (i < tokens.size() && !(tokens[i].line == line && tokens[i].column == column)) ++i;
    // Skips the name itself. Inside brackets "=" and ";" are ignored, so an annotation such as <
    // string s = "x"; > neither counts as an initializer nor ends the declaration. If no token
    // sits at the position, the loop has nothing to visit and the answer is false.
    int depth = 0;
    for (++i; i < tokens.size(); ++i) {
        const std::string& t = tokens[i].text;
        if (t == "(" || t == "[" || t == "<") {
            ++depth;
        } else if (t == ")" || t == "]" || t == ">") {
            --depth;
        } else if (depth == 0 && (t == ";" || t == "," || t == "{")) {
            return false;
        } else if (depth == 0 && t == "=") {
            return true;
        }
    }
    return false;
}

}  // namespace stand_in
