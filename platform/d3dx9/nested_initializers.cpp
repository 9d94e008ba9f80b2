/*
 * Finds braces nested inside the initializer of a numeric variable in one pass over the tokens. A
 * candidate is a numeric type, a name, `=` and `{` in a row, so array declarators, where `[`
 * follows the name, do not match. A candidate's inner braces are held back until its whole list
 * has been read and found fit.
 */
#include "d3dx9/nested_initializers.h"

#include <cctype>
#include <set>
#include <string>

namespace stand_in {

namespace {

// float, int3, half2x2: a numeric type without structure of its own.
bool IsNumericTypeName(const std::string& t) {
    static const std::set<std::string> kScalars = {"float", "half", "double", "int", "uint",
                                                   "bool",  "dword", "min16float", "min10float",
                                                   "min16int", "min12int", "min16uint"};
    for (const std::string& scalar : kScalars) {
        // What follows the scalar must be a whole shape: `half2x2` leaves `2x2` and passes, while
        // `float5` and `floaty` fail.
        if (t.rfind(scalar, 0) != 0) continue;
        const std::string shape = t.substr(scalar.size());
        const auto dimension = [](char c) { return c >= '1' && c <= '4'; };
        if (shape.empty() || (shape.size() == 1 && dimension(shape[0])) ||
            (shape.size() == 3 && dimension(shape[0]) && shape[1] == 'x' && dimension(shape[2]))) {
            return true;
        }
    }
    return false;
}

bool IsIdentifier(const std::string& t) {
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

}  // namespace

std::vector<size_t> RedundantInitializerBraces(const std::vector<SourceToken>& tokens) {
    std::vector<size_t> braces;
    for (size_t i = 0; i + 3 < tokens.size(); ++i) {
        // The cheap tests first: this runs on every token of the file.
        if (tokens[i + 2].text != "=" || tokens[i + 3].text != "{" ||
            !IsIdentifier(tokens[i + 1].text) || !IsNumericTypeName(tokens[i].text)) {
            continue;
        }
        const size_t open = i + 3;
        std::vector<size_t> inner;
        std::string previous = "{";  // the last token kept, inner braces left out
        int depth = 0;
        bool flattens = true;
        size_t close = open;
        for (; close < tokens.size(); ++close) {
            const std::string& t = tokens[close].text;
            // For `{1, {2, {3}}, 4}` depth peaks at 3, and two opening and two closing braces are
            // collected; the outer pair is not, as depth is 0 outside it.
            if (t == "{" && depth++ > 0) inner.push_back(close);
            if (t == "}" && --depth > 0) inner.push_back(close);
            if (depth == 0) break;
            if (t == "{" || t == "}") continue;
            // Blanked braces must not leave an empty element behind.
            if (t == "," && (previous == "," || previous == "{")) flattens = false;
            previous = t;
        }
        // The list never closes, so its braces are dropped and the scan ends.
        if (close == tokens.size()) break;
        if (flattens) braces.insert(braces.end(), inner.begin(), inner.end());
        i = close;
    }
    return braces;
}

}  // namespace stand_in
