/*
 * Walks the token list of a shader and returns the first attribute error it meets, or nullopt.
 * Where an attribute can start, it takes the whole run of adjacent attributes, checks each name
 * against those before it, and then looks at whether a variable declaration follows the run. It
 * judges by neighbouring tokens alone, without parsing the language, so the helpers encode which
 * token patterns count as an attribute or a variable.
 */
#include "d3dx9/attribute_check.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace stand_in {

namespace {

bool IsIdentifier(const std::string& text) {
    // The first character is enough to tell a name from a number or punctuation. The cast is
    // needed because std::isalpha is undefined for negative char values.
    return !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
}

// `[` opens an attribute where a statement or declaration can start;
// elsewhere it indexes.
bool StartsAttribute(const std::vector<SourceToken>& tokens, size_t i) {
    // The bound ensures a name and at least one more token after the bracket. An array size such
    // as `[4]` fails the identifier test.
    if (tokens[i].text != "[" || i + 2 >= tokens.size() || !IsIdentifier(tokens[i + 1].text)) {
        return false;
    }
    if (i == 0) return true;
    const std::string& before = tokens[i - 1].text;
    return before == ";" || before == "{" || before == "}";
}

// The token after the `]` closing the attribute at `open`.
size_t AfterAttribute(const std::vector<SourceToken>& tokens, size_t open) {
    // Counting depth skips brackets inside arguments: in `[unroll(n[0])]` it goes 1, 2, 1, 0 and
    // stops at the last one. An unclosed attribute yields the token count, which ends the caller's
    // loops.
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].text == "[") ++depth;
        if (tokens[i].text == "]" && --depth == 0) return i + 1;
    }
    return tokens.size();
}

// Without this test `do x = 1;` would match the pattern TYPE NAME = and pass for a declaration.
bool IsStatementKeyword(const std::string& t) {
    return t == "for" || t == "while" || t == "do" || t == "if" || t == "switch";
}

// [modifiers] TYPE NAME followed by anything but `(`: a variable.
bool DeclaresVariable(const std::vector<SourceToken>& tokens, size_t first) {
    static const std::set<std::string> kModifiers = {"static", "const", "uniform", "extern",
                                                     "row_major", "column_major", "precise"};
    // For `static const float x = 1` this skips two modifiers, then finds the type `float`, the
    // name `x` and `=`. In `float f(` the parenthesis marks a function, which may carry
    // attributes.
    size_t t = first;
    while (t < tokens.size() && kModifiers.count(tokens[t].text)) ++t;
    if (t + 2 >= tokens.size() || !IsIdentifier(tokens[t].text) ||
        IsStatementKeyword(tokens[t].text) || !IsIdentifier(tokens[t + 1].text)) {
        return false;
    }
    const std::string& after = tokens[t + 2].text;
    return after == ";" || after == "=" || after == ":" || after == "[" || after == ",";
}

}  // namespace

std::optional<Diagnostic> FindMisusedAttribute(const std::string& path,
                                               const std::vector<SourceToken>& tokens) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!StartsAttribute(tokens, i)) continue;
        // The names are collected anew for each run, so the same attribute on two separate loops
        // is not a duplicate.
        std::vector<std::string> names;
        size_t next = i;
        while (next < tokens.size() && tokens[next].text == "[" && next + 1 < tokens.size() &&
               IsIdentifier(tokens[next + 1].text)) {
            const SourceToken& name = tokens[next + 1];
            const SourceLocation where{path, name.line, name.column};
            if (std::find(names.begin(), names.end(), name.text) != names.end()) {
                return ErrorAt(where, "attribute '" + name.text + "' is given twice");
            }
            const auto given = [&](const char* other) {
                return std::find(names.begin(), names.end(), other) != names.end();
            };
            std::string conflict;
            // Either order is caught: `unroll` after one of the others, or one of them after
            // `unroll`. `loop` and `fastopt` together are accepted. If both come before `unroll`,
            // the message names `loop`.
            if (name.text == "unroll") {
                conflict = given("loop") ? "loop" : given("fastopt") ? "fastopt" : "";
            } else if ((name.text == "loop" || name.text == "fastopt") && given("unroll")) {
                conflict = "unroll";
            }
            if (!conflict.empty()) {
                return ErrorAt(where, "attribute '" + name.text + "' conflicts with '" +
                                          conflict + "'");
            }
            names.push_back(name.text);
            next = AfterAttribute(tokens, next);
        }
        if (next < tokens.size() && DeclaresVariable(tokens, next)) {
            // The error points at the first attribute of the run, even when several precede the
            // variable.
            return ErrorAt({path, tokens[i + 1].line, tokens[i + 1].column},
                           "attribute '" + tokens[i + 1].text + "' cannot apply to a variable");
        }
        // Steps to the run's last token, because the loop adds one more. For `[loop] for` at index
        // 0, next is 3, i becomes 2, and the scan goes on at `for`.
        i = next > i ? next - 1 : i;
    }
    return std::nullopt;
}

}  // namespace stand_in
