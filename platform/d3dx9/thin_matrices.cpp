/*
 * Decides for a whole token list whether its one-row and one-column matrix types can be respelled
 * as vectors. Renames walks the tokens once, tracking braces, parentheses and open structs, and
 * collects one rename per matrix type name. A single use it cannot vouch for makes it return an
 * empty list, dropping what it had gathered, so a file is renamed completely or not at all.
 */
#include "d3dx9/thin_matrices.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace stand_in {

namespace {

struct MatrixShape {
    std::string scalar;
    int rows = 0;
    int columns = 0;
};

bool IsScalarTypeName(const std::string& t) {
    static const std::set<std::string> kScalars = {
        "float", "half", "double", "int", "uint", "bool", "dword",
        "min16float", "min10float", "min16int", "min12int", "min16uint"};
    return kScalars.count(t) > 0;
}

// `float4x1` as {float, 4, 1}; rows 0 when the token is no matrix type name.
MatrixShape ShapeOf(const std::string& t) {
    // At least four characters leave one for the scalar name, which keeps n - 3 in range.
    const size_t n = t.size();
    if (n < 4 || t[n - 2] != 'x' || !std::isdigit(static_cast<unsigned char>(t[n - 3])) ||
        !std::isdigit(static_cast<unsigned char>(t[n - 1]))) {
        return {};
    }
    const std::string scalar = t.substr(0, n - 3);
    const int rows = t[n - 3] - '0';
    const int columns = t[n - 1] - '0';
    // The scalar lookup also rejects longer digit runs: "float12x1" splits into "float1", 2 and 1,
    // and "float1" is no scalar.
    if (!IsScalarTypeName(scalar) || rows < 1 || rows > 4 || columns < 1 || columns > 4) return {};
    return {scalar, rows, columns};
}

bool IsThin(const MatrixShape& s) { return s.rows == 1 || s.columns == 1; }

bool IsIdentifier(const std::string& t) {
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_');
}

class ThinMatrixUses {
public:
    explicit ThinMatrixUses(const std::vector<SourceToken>& tokens) : tokens_(tokens) {}

    std::vector<TypeRename> Renames() {
        std::vector<TypeRename> renames;
        bool has_row = false;     // 1xN, N > 1
        bool has_column = false;  // Nx1, N > 1
        std::vector<size_t> struct_depths;
        int depth = 0;
        int parentheses = 0;
        for (size_t i = 0; i < tokens_.size(); ++i) {
            const std::string& t = tokens_[i].text;
            if (t == "(") ++parentheses;
            if (t == ")") --parentheses;
            if (t == "{") {
                ++depth;
                // Covers both "struct {" and "struct Name {". Near the start i - 1 wraps to a huge
                // index, which Text answers with an empty string.
                if (Text(i - 1) == "struct" || Text(i - 2) == "struct") {
                    struct_depths.push_back(depth);
                }
                continue;
            }
            if (t == "}") {
                // Compared before the decrement, because the depth was pushed after the increment;
                // inner braces therefore do not end the struct.
                if (!struct_depths.empty() && struct_depths.back() == size_t(depth)) {
                    struct_depths.pop_back();
                }
                --depth;
                continue;
            }
            // Matrices would mix with the renamed vectors in ways vectors do
            // not (truncation to the smaller shape, mul's outer products).
            if (t == "matrix" || t == "mul" || t == "typedef") return {};
            const MatrixShape shape = ShapeOf(t);
            if (shape.rows == 0) continue;
            // One full matrix such as float4x4 anywhere stops the renaming for the whole list.
            if (!IsThin(shape)) return {};
            // A c-register layout and majority of their own.
            if (!struct_depths.empty() || IsMajority(Text(i - 1)) || IsMajority(Text(i + 1))) {
                return {};
            }
            // Catches file-scope variables that are not static. A "(" after the name marks a
            // function's return type, and parameters have parentheses above 0, so both go on to
            // the checks below.
            if (depth == 0 && parentheses == 0 && IsIdentifier(Text(i + 1)) && Text(i + 2) != "(" &&
                !IsStaticDeclaration(i)) {
                return {};
            }
            // float1x1 sets neither flag, so it can appear beside rows or columns.
            if (shape.rows > 1) has_column = true;
            if (shape.columns > 1) has_row = true;
            // m[0] of a one-row matrix is its row, not its first component.
            if (IsIdentifier(Text(i + 1)) && !NameKeepsVectorMeaning(i + 1, shape.rows == 1)) {
                return {};
            }
            // "float4x1" becomes "float4" plus two spaces. Keeping the length leaves the columns
            // of later tokens on the line unchanged.
            std::string replacement = shape.scalar + std::to_string(shape.rows * shape.columns);
            replacement.resize(t.size(), ' ');
            renames.push_back({i, replacement});
        }
        // Windows converts neither way between a row and a column.
        if (has_row && has_column) return {};
        return renames;
    }

private:
    const std::string& Text(size_t i) const {
        static const std::string kNone;
        return i < tokens_.size() ? tokens_[i].text : kNone;
    }

    static bool IsMajority(const std::string& t) { return t == "row_major" || t == "column_major"; }

    bool IsStaticDeclaration(size_t type) const {
        // Walks back over modifiers only: in "static const float4x1 k" it passes "const" and finds
        // "static". Any other token ends the search.
        for (size_t i = type; i-- > 0;) {
            const std::string& t = tokens_[i].text;
            if (t == "static") return true;
            if (t != "const" && t != "uniform" && t != "extern" && t != "volatile") return false;
        }
        return false;
    }

    // Whether every later use of `name` reads it as a whole value: no matrix
    // swizzle, and no [] when it is a row.
    bool NameKeepsVectorMeaning(size_t name, bool is_row) const {
        const std::string& n = tokens_[name].text;
        for (size_t i = 0; i < tokens_.size(); ++i) {
            // After a "." the word is a member or swizzle of something else, not this name.
            if (tokens_[i].text != n || Text(i - 1) == ".") continue;
            size_t after = i + 1;
            // For a function the subscript or swizzle follows the call's closing parenthesis, as
            // in f(x)[0].
            if (Text(after) == "(") after = Closing(after) + 1;
            if (Text(after) == "[" && is_row) return false;
            // Matrix swizzles such as ._m00 or ._11 begin with an underscore and have no meaning
            // on a vector; .x and .xyz pass.
            if (Text(after) == "." && Text(after + 1).rfind('_', 0) == 0) return false;
        }
        return true;
    }

    size_t Closing(size_t open) const {
        int depth = 0;
        for (size_t i = open; i < tokens_.size(); ++i) {
            if (tokens_[i].text == "(") ++depth;
            if (tokens_[i].text == ")" && --depth == 0) return i;
        }
        // Without a matching parenthesis the result lies past the end, where Text yields an empty
        // string and no check matches.
        return tokens_.size();
    }

    const std::vector<SourceToken>& tokens_;
};

}  // namespace

std::vector<TypeRename> ThinMatricesAsVectors(const std::vector<SourceToken>& tokens) {
    return ThinMatrixUses(tokens).Renames();
}

}  // namespace stand_in
