/*
 * Rewrites DirectX 9 shader source as text and collects warnings and errors about it. The source
 * is scanned once into tokens; the passes read those original tokens and queue edits or
 * diagnostics, so no pass sees what another has changed. Run applies the edits at the end. An edit
 * either keeps the length of the text it replaces or, for a hoisted loop variable, ends in a #line
 * and padding, so positions in later compiler messages still match the source file.
 */
#include "d3dx9/dx9_dialect.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "d3dx9/attribute_check.h"
#include "d3dx9/initializer_check.h"
#include "d3dx9/majority_check.h"
#include "d3dx9/nested_initializers.h"
#include "d3dx9/register_offsets.h"
#include "d3dx9/source_scan.h"
#include "d3dx9/thin_matrices.h"

namespace stand_in {

namespace {

bool IsIdentifier(const std::string& text) {
    // Only the first character is looked at, so keywords such as `return` count as well. The cast
    // is needed because std::isalpha is undefined for negative values.
    return !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
}

bool IsOneOf(const std::string& text, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return text == n; });
}

// An edit of the source: `length` bytes at `offset` become `replacement`.
struct Edit {
    // Counted in the original source, whatever other edits are queued. A length of 0 inserts
    // without removing anything.
    size_t offset;
    size_t length;
    std::string replacement;
};

// Keeps references to the path and the source, so both must outlive it. Run moves the diagnostics
// out, so it is for one call per object.
class DialectRewriter {
public:
    DialectRewriter(const std::string& path, const std::string& source)
        : path_(path), source_(source), tokens_(ScanTokens(source)) {
        // Entry n - 1 is where line n starts: "a\nbc" gives 0 and 2.
        line_starts_.push_back(0);
        for (size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '\n') line_starts_.push_back(i + 1);
        }
    }

    DialectOutput Run() {
        // Diagnostics come out grouped by pass in this order, not sorted by line.
        DropEffectStates();
        OpenConstantBuffers();
        RejectPlainSamplersAsCubeOrVolume();
        if (auto majority = FindMisplacedMajority(path_, tokens_)) {
            diagnostics_.push_back(*majority);
        }
        if (auto attribute = FindMisusedAttribute(path_, tokens_)) {
            diagnostics_.push_back(*attribute);
        }
        if (auto initializer = FindNonLiteralGlobalInitializer(path_, tokens_)) {
            diagnostics_.push_back(*initializer);
        }
        HoistLoopVariablesUsedAfterTheLoop();
        for (size_t brace : RedundantInitializerBraces(tokens_)) Blank(brace, brace);
        for (const RegisterFold& fold : FoldRegisterOffsets(tokens_)) {
            const size_t begin = Offset(fold.first_token);
            // The last token is taken to be one character wide. The name must not be longer than
            // the span, or the padding count would wrap; a 3-character name over 12 characters
            // gets 9 spaces, and the rest of the line keeps its columns.
            const size_t length = Offset(fold.last_token) + 1 - begin;
            const std::string padding(length - fold.register_name.size(), ' ');
            edits_.push_back({begin, length, fold.register_name + padding});
        }
        for (const TypeRename& rename : ThinMatricesAsVectors(tokens_)) {
            // The replacement's own size serves as the length to overwrite, so it must be as long
            // as the text it replaces.
            edits_.push_back({Offset(rename.token), rename.replacement.size(), rename.replacement});
        }
        // Working from the back keeps the remaining offsets valid: 20 characters inserted at 100
        // would otherwise move an edit meant for 150 to 170.
        std::sort(edits_.begin(), edits_.end(),
                  [](const Edit& a, const Edit& b) { return a.offset > b.offset; });
        DialectOutput out{source_, std::move(diagnostics_)};
        for (const Edit& edit : edits_) out.text.replace(edit.offset, edit.length, edit.replacement);
        return out;
    }

private:
    size_t Offset(size_t token) const {
        return line_starts_[tokens_[token].line - 1] + tokens_[token].column - 1;
    }
    const std::string& Text(size_t token) const {
        // Lookahead past the last token gets an empty text, so callers can test the next tokens
        // without checking bounds.
        static const std::string kEnd;
        return token < tokens_.size() ? tokens_[token].text : kEnd;
    }
    SourceLocation Where(size_t token) const {
        return {path_, tokens_[token].line, tokens_[token].column};
    }

    // Tokens [first, last] become spaces; line breaks stay.
    void Blank(size_t first, size_t last) {
        const size_t begin = Offset(first);
        const size_t end = Offset(last) + tokens_[last].text.size();
        std::string blank = source_.substr(begin, end - begin);
        for (char& c : blank) {
            if (c != '\n') c = ' ';
        }
        edits_.push_back({begin, end - begin, blank});
    }

    // The token closing the bracket opened at `open`; tokens_.size() when unclosed.
    size_t Closing(size_t open) const {
        // Only brackets of the opening kind are counted. From the first `(` of `f(a(b), c)` the
        // depth goes 1, 2, 1, 0, and the last `)` is returned.
        const std::string& opening = tokens_[open].text;
        const std::string closing = opening == "(" ? ")" : opening == "{" ? "}" : "]";
        int depth = 0;
        for (size_t i = open; i < tokens_.size(); ++i) {
            if (tokens_[i].text == opening) ++depth;
            if (tokens_[i].text == closing && --depth == 0) return i;
        }
        return tokens_.size();
    }

    // `texture t;` only feeds sampler_state blocks, whose settings the host's
    // sampler states replace; both go.
    void DropEffectStates() {
        // Keeps the texture case to file scope, so a local or a struct member isn't touched;
        // sampler_state is matched at any depth.
        int depth = 0;
        for (size_t i = 0; i < tokens_.size(); ++i) {
            const std::string& t = tokens_[i].text;
            if (t == "{") ++depth;
            if (t == "}") --depth;
            if (depth == 0 && IsOneOf(t, {"texture", "Texture", "TEXTURE"}) &&
                IsIdentifier(Text(i + 1))) {
                // An initialised texture is left for the parser to reject.
                size_t end = i;
                while (end < tokens_.size() && !IsOneOf(tokens_[end].text, {";", "="})) ++end;
                if (end == tokens_.size()) return;
                if (tokens_[end].text == "=") continue;
                Blank(i, end);
                i = end;
            } else if (t == "=" && Text(i + 1) == "sampler_state" && Text(i + 2) == "{") {
                const size_t close = Closing(i + 2);
                if (close == tokens_.size()) return;
                diagnostics_.push_back(WarningAt(Where(i + 1),
                                                 "sampler_state settings are not applied; the "
                                                 "device's sampler states are used"));
                // Blanked from the `=` on, so `sampler s = sampler_state {...};` is left as a
                // plain `sampler s ;`.
                Blank(i, close);
                // Both braces of the block are jumped over, so depth stays balanced.
                i = close;
            }
        }
    }

    // ps_3_0 places a cbuffer's members in c registers like any other global.
    void OpenConstantBuffers() {
        int depth = 0;
        for (size_t i = 0; i < tokens_.size(); ++i) {
            const std::string& t = tokens_[i].text;
            if (t == "{") ++depth;
            if (t == "}") --depth;
            if (depth != 0 || t != "cbuffer" || !IsIdentifier(Text(i + 1))) continue;
            size_t open = i + 2;
            while (open < tokens_.size() && !IsOneOf(tokens_[open].text, {"{", ";"})) ++open;
            // What stands between the name and the `{`, such as `: register(b0)`, is blanked with
            // it. A `;` found first means there is no block to open.
            if (Text(open) != "{") continue;
            const size_t close = Closing(open);
            if (close == tokens_.size()) return;
            Blank(i, open);
            // The `;` after the block is optional. `cbuffer B { float4 a; };` leaves just `float4
            // a;` at file scope.
            Blank(close, Text(close + 1) == ";" ? close + 1 : close);
        }
    }

    // ps_3_0 gives every stage the host binds a 2D texture; glslang would read
    // a plain `sampler` as 2D whatever the lookup.
    void RejectPlainSamplersAsCubeOrVolume() {
        // Names are gathered over the whole file first, whatever their scope, so a lookup is
        // checked even if it stands before the declaration.
        std::set<std::string> plain;
        for (size_t i = 0; i + 1 < tokens_.size(); ++i) {
            if (tokens_[i].text == "sampler" && IsIdentifier(tokens_[i + 1].text)) {
                plain.insert(tokens_[i + 1].text);
            }
        }
        for (size_t i = 0; i + 2 < tokens_.size(); ++i) {
            const std::string& call = tokens_[i].text;
            // Matching the start of the name also catches variants such as texCUBElod and
            // tex3Dlod.
            const bool cube = call.rfind("texCUBE", 0) == 0;
            const bool volume = call.rfind("tex3D", 0) == 0;
            if ((!cube && !volume) || tokens_[i + 1].text != "(" ||
                !plain.count(tokens_[i + 2].text)) {
                continue;
            }
            diagnostics_.push_back(ErrorAt(
                Where(i), call + " needs a " + (cube ? "samplerCUBE" : "sampler3D") + ", but '" +
                              tokens_[i + 2].text +
                              "' is a plain sampler, which holds a 2D texture here; declare it " +
                              (cube ? "samplerCUBE" : "sampler3D") + " or use tex2D"));
        }
    }

    // The `{` opening the block around `token`; tokens_.size() at file scope.
    size_t EnclosingBlock(size_t token) const {
        int depth = 0;
        for (size_t i = token; i-- > 0;) {
            if (tokens_[i].text == "}") ++depth;
            // Going backwards, a `}` opens a finished block to skip and its `{` ends the skip; the
            // first `{` met at depth 0 is the one around the token.
            if (tokens_[i].text == "{" && depth-- == 0) return i;
        }
        return tokens_.size();
    }

    // The last token of the loop body starting at `first`.
    size_t BodyEnd(size_t first) const {
        if (Text(first) == "{") return Closing(first);
        // A nested control statement without braces has no end this simple scan can find; the
        // result past the last token makes the caller leave the loop alone.
        if (IsOneOf(Text(first), {"for", "while", "do", "if", "switch"})) return tokens_.size();
        size_t i = first;
        while (i < tokens_.size() && tokens_[i].text != ";") {
            // Brackets are jumped over whole, so only a `;` of the statement itself ends it.
            i = IsOneOf(tokens_[i].text, {"(", "["}) ? Closing(i) : i + 1;
        }
        return i;
    }

    // Whether `name` is read between `from` and the end of the enclosing block,
    // before anything declares it anew.
    bool UsedAfter(const std::string& name, size_t from) const {
        int depth = 0;
        for (size_t i = from; i < tokens_.size(); ++i) {
            const std::string& t = tokens_[i].text;
            if (t == "{") ++depth;
            if (t == "}" && --depth < 0) return false;
            if (t != name) continue;
            const std::string& before = tokens_[i - 1].text;
            // Two identifiers in a row, as in `int i`, declare the name again, so later mentions
            // mean the new variable; `return i` is the exception. A name after a dot is a member
            // and is passed over. Any other mention counts, an assignment too.
            if (IsIdentifier(before) && before != "return") return false;
            if (before != ".") return true;
        }
        return false;
    }

    // ps_3_0 keeps a for loop's variables in the enclosing scope. The declaration
    // moves to a line of its own before the loop; #line puts the loop back on
    // its line and spaces back on its column.
    void HoistLoopVariablesUsedAfterTheLoop() {
        std::set<std::pair<size_t, std::string>> hoisted;  // (enclosing block, name)
        for (size_t i = 0; i + 3 < tokens_.size(); ++i) {
            // A loop that declares has a type and a name here; `for (i = 0` has one identifier and
            // is passed over.
            if (tokens_[i].text != "for" || tokens_[i + 1].text != "(" ||
                !IsIdentifier(tokens_[i + 2].text) || !IsIdentifier(tokens_[i + 3].text)) {
                continue;
            }
            const size_t header_end = Closing(i + 1);
            if (header_end == tokens_.size()) return;
            const size_t body_end = BodyEnd(header_end + 1);
            if (body_end >= tokens_.size()) continue;
            std::vector<size_t> names = {i + 3};
            int depth = 0;
            for (size_t t = i + 4; t < header_end && tokens_[t].text != ";"; ++t) {
                if (IsOneOf(tokens_[t].text, {"(", "["})) ++depth;
                if (IsOneOf(tokens_[t].text, {")", "]"})) --depth;
                // Only commas outside brackets separate variables: `int i = 0, j = max(a, b)`
                // gives i and j.
                if (depth == 0 && tokens_[t].text == "," && IsIdentifier(Text(t + 1))) {
                    names.push_back(t + 1);
                }
            }
            const size_t block = EnclosingBlock(i);
            std::string declared;
            bool any_used = false;
            // One used name is enough to move them all, since they share the type that is removed.
            for (size_t name : names) {
                if (UsedAfter(tokens_[name].text, body_end + 1)) any_used = true;
            }
            if (!any_used) continue;
            for (size_t name : names) {
                diagnostics_.push_back(WarningAt(
                    Where(name), "'" + tokens_[name].text +
                                     "' stays declared after its for loop, as in ps_3_0"));
                // A later loop with the same name in the same block gets no second declaration,
                // which would be a redefinition; it just loses its type and assigns the variable
                // already declared.
                if (hoisted.insert({block, tokens_[name].text}).second) {
                    declared += (declared.empty() ? "" : ", ") + tokens_[name].text;
                }
            }
            // Turns `for (int i = 0;` into `for (    i = 0;`, so the header assigns instead of
            // declaring.
            Blank(i + 2, i + 2);
            if (declared.empty()) continue;
            edits_.push_back({Offset(i), 0,
                              "\n" + tokens_[i + 2].text + " " + declared + ";\n#line " +
                                  std::to_string(tokens_[i].line) + "\n" +
                                  std::string(tokens_[i].column - 1, ' ')});
        }
    }

    const std::string& path_;
    const std::string& source_;
    std::vector<SourceToken> tokens_;
    std::vector<size_t> line_starts_;
    std::vector<Edit> edits_;
    std::vector<Diagnostic> diagnostics_;
};

}  // namespace

DialectOutput RewriteDx9Dialect(const std::string& path, const std::string& source) {
    return DialectRewriter(path, source).Run();
}

}  // namespace stand_in
