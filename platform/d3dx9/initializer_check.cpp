/*
 * Finds the first global whose initial value names something other than a constant, a call, a
 * member, true or false, and reports it at that name. Scope walks the tokens in file order, cuts
 * them into statements at semicolons outside brackets, steps over function and struct bodies and
 * goes into cbuffer bodies; Declaration then judges one statement. The names of const declarations
 * gather in constants_ on the way, so a constant counts only for the statements after it.
 */
#include "d3dx9/initializer_check.h"

#include <cctype>
#include <set>

namespace stand_in {

namespace {

// Looks at the first character only, so keywords such as float pass too. The cast is needed
// because std::isalpha is undefined for negative char values.
bool IsIdentifier(const std::string& text) {
    return !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
}

bool Opens(const std::string& t) { return t == "(" || t == "[" || t == "{"; }
bool Closes(const std::string& t) { return t == ")" || t == "]" || t == "}"; }

class Checker {
public:
    Checker(const std::string& path, const std::vector<SourceToken>& tokens)
        : path_(path), tokens_(tokens) {}

    // The file-scope statements in [begin, end); cbuffer bodies are file scope too.
    std::optional<Diagnostic> Scope(size_t begin, size_t end) {
        size_t start = begin;
        bool assigned = false;
        int depth = 0;
        for (size_t i = begin; i < end; ++i) {
            const std::string& t = tokens_[i].text;
            // An '=' ahead of the brace means an initializer list, as in float a[2] = {1, 2};
            // whose braces belong to the statement. An '=' inside a parameter list sits at depth 1
            // and does not count, so a function with default arguments is still recognized by its
            // body.
            if (depth == 0 && t == "=") assigned = true;
            if (depth == 0 && t == "{" && !assigned) {
                // A function, struct or cbuffer body.
                const size_t close = Closing(i, end);
                if (tokens_[start].text == "cbuffer") {
                    if (auto found = Scope(i + 1, close)) return found;
                }
                i = close;
                if (i + 1 < end && tokens_[i + 1].text == ";") ++i;
                start = i + 1;
                continue;
            }
            if (Opens(t)) ++depth;
            if (Closes(t)) --depth;
            if (depth == 0 && t == ";") {
                if (auto found = Declaration(start, i)) return found;
                start = i + 1;
                assigned = false;
            }
        }
        return std::nullopt;
    }

private:
    size_t Closing(size_t open, size_t end) const {
        int depth = 0;
        for (size_t i = open; i < end; ++i) {
            if (tokens_[i].text == "{") ++depth;
            if (tokens_[i].text == "}" && --depth == 0) return i;
        }
        return end;
    }

    // The names a declaration [first, semicolon) declares: each identifier just
    // before its '=', ':', '[', ',' or the end.
    void RecordNames(size_t first, size_t semicolon) {
        int depth = 0;
        bool in_value = false;
        for (size_t i = first; i < semicolon; ++i) {
            const std::string& t = tokens_[i].text;
            if (Opens(t)) ++depth;
            if (Closes(t)) --depth;
            if (depth != 0 || in_value || !IsIdentifier(t)) {
                if (depth == 0 && t == ",") in_value = false;
                if (depth == 0 && t == "=") in_value = true;
                continue;
            }
            // In const float a = 1, b = a * 2; this takes a and b: float is followed by a name,
            // and the second a lies in a value, which begins at '=' and ends at a comma outside
            // brackets.
            const std::string next = i + 1 < semicolon ? tokens_[i + 1].text : ";";
            if (next == "=" || next == ":" || next == "[" || next == "," || next == ";") {
                constants_.insert(t);
            }
        }
    }

    // One declaration statement [first, semicolon). Constants may feed initial values.
    std::optional<Diagnostic> Declaration(size_t first, size_t semicolon) {
        bool constant = false;
        bool uniform_value = true;
        for (size_t i = first; i < semicolon && tokens_[i].text != "="; ++i) {
            const std::string& t = tokens_[i].text;
            constant = constant || t == "const";
            uniform_value = uniform_value && t != "static" && t != "typedef" && t != "#";
        }
        // Sampler state blocks name states and textures, not values.
        for (size_t i = first; i < semicolon; ++i) {
            // The loop above stops at the first '=', and sampler_state comes after it, hence a
            // second pass over the whole statement.
            if (tokens_[i].text == "sampler_state") uniform_value = false;
        }
        if (constant) RecordNames(first, semicolon);
        if (constant || !uniform_value) return std::nullopt;
        bool in_value = false;
        int depth = 0;
        for (size_t i = first; i < semicolon; ++i) {
            const std::string& t = tokens_[i].text;
            if (Opens(t)) ++depth;
            if (Closes(t)) --depth;
            if (depth == 0 && t == "=") in_value = true;
            if (depth == 0 && t == ",") in_value = false;  // the next declarator
            if (!in_value || !IsIdentifier(t) || t == "true" || t == "false") continue;
            // In float4 g = float4(k, h.x, 0, 1); the inner float4 passes as a call, and k passes
            // if an earlier const declared it. Then h is reported; x alone would pass as a member.
            const bool called = i + 1 < semicolon && tokens_[i + 1].text == "(";
            const bool member = i > first && tokens_[i - 1].text == ".";
            if (!called && !member && !constants_.count(t)) {
                return ErrorAt({path_, tokens_[i].line, tokens_[i].column},
                               "'" + t + "' in the initial value of a global: it must be a "
                                         "literal expression");
            }
        }
        return std::nullopt;
    }

    const std::string& path_;
    const std::vector<SourceToken>& tokens_;
    std::set<std::string> constants_;
};

}  // namespace

std::optional<Diagnostic> FindNonLiteralGlobalInitializer(const std::string& path,
                                                          const std::vector<SourceToken>& tokens) {
    return Checker(path, tokens).Scope(0, tokens.size());
}

}  // namespace stand_in
