/*
 * Scans the token list once for runs of declaration modifiers and returns the first misuse of a
 * matrix majority, or nullopt. The token after a run is taken as the type and judged by its
 * built-in name or by what earlier typedefs recorded for it. Typedefs are recorded as the scan
 * goes, so a name is known only to the declarations that follow it.
 */
#include "d3dx9/majority_check.h"

#include <map>
#include <regex>
#include <set>

namespace stand_in {

namespace {

bool IsMajority(const std::string& t) { return t == "row_major" || t == "column_major"; }

// typedef is listed too, so that it opens a run like any other modifier and its majority is
// checked the same way.
bool IsModifier(const std::string& t) {
    static const std::set<std::string> kModifiers = {
        "row_major", "column_major", "const", "static", "uniform", "extern", "volatile",
        "shared", "groupshared", "precise", "in", "out", "inout", "nointerpolation",
        "linear", "centroid", "noperspective", "sample", "typedef"};
    return kModifiers.count(t) > 0;
}

// The whole token must match: float4x4 is a matrix type, float4 is not.
bool IsMatrixTypeName(const std::string& t) {
    static const std::regex kMatrix("(float|half|double|int|uint|bool|dword|min16float|"
                                    "min10float|min16int|min12int|min16uint)[1-4]x[1-4]");
    return t == "matrix" || std::regex_match(t, kMatrix);
}

// What is known of a type name. A typedef of another typedef starts from a copy, so matrix shape
// and majority carry over.
struct TypeInfo {
    bool is_matrix = false;
    std::string majority;  // empty when the type has none of its own
};

}  // namespace

std::optional<Diagnostic> FindMisplacedMajority(const std::string& path,
                                                const std::vector<SourceToken>& tokens) {
    std::map<std::string, TypeInfo> typedefs;
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Work starts only at the first modifier of a run.
        if (!IsModifier(tokens[i].text) || (i > 0 && IsModifier(tokens[i - 1].text))) continue;
        // One run of modifiers, then the type.
        const bool is_typedef = tokens[i].text == "typedef";
        std::string majority;
        size_t first_majority = tokens.size();
        size_t t = i;
        for (; t < tokens.size() && IsModifier(tokens[t].text); ++t) {
            if (t > i && tokens[t].text == "typedef") continue;
            if (!IsMajority(tokens[t].text)) continue;
            const SourceLocation where{path, tokens[t].line, tokens[t].column};
            if (!majority.empty()) {
                return ErrorAt(where, majority == tokens[t].text
                                          ? "'" + majority + "' is given twice"
                                          : "row_major and column_major on one declaration");
            }
            majority = tokens[t].text;
            // Kept because the checks below need the type, but report the error at the majority
            // keyword.
            first_majority = t;
        }
        // The tokens ended inside the modifiers, so there is no type to judge.
        if (t >= tokens.size()) break;
        const std::string& type = tokens[t].text;
        TypeInfo info;
        const auto named = typedefs.find(type);
        if (named != typedefs.end()) info = named->second;
        if (IsMatrixTypeName(type)) info.is_matrix = true;
        if (!majority.empty()) {
            const SourceLocation where{path, tokens[first_majority].line,
                                       tokens[first_majority].column};
            if (!info.is_matrix) {
                return ErrorAt(where, "'" + majority + "' applies only to matrix types, not to '" +
                                          type + "'");
            }
            // After `typedef row_major float4x4 M;`, `column_major M m;` is an error, while
            // `row_major M m;` merely repeats the majority and passes.
            if (!info.majority.empty() && info.majority != majority) {
                return ErrorAt(where, "'" + majority + "' on '" + type + "', which is " +
                                          info.majority);
            }
            info.majority = majority;
        }
        // typedef MODIFIERS TYPE NAME [ '[' ... ']' ] ;
        if (is_typedef && t + 1 < tokens.size()) {
            // An array of matrices does not count as a matrix: after `typedef float4x4 M[2];` a
            // majority on M is refused.
            if (t + 2 < tokens.size() && tokens[t + 2].text == "[") info.is_matrix = false;
            // After `struct` the next token is the struct's own tag or its brace, not the name
            // being defined.
            if (type != "struct") typedefs[tokens[t + 1].text] = info;
        }
        // Resumes after the type token, as the whole run has been dealt with.
        i = t;
    }
    return std::nullopt;
}

}  // namespace stand_in
