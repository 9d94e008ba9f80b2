#include "preprocess/macro_definition.h"

#include <algorithm>
#include <string>

namespace hlsl {
namespace {

constexpr std::string_view kVaArgs = "__VA_ARGS__";
constexpr size_t kMaxParameters = 1024;  // parameter indices live in 16 bits

// Parameters from just after '('; `i` ends just past ')'.
bool ParseParameters(const std::vector<PpToken>& line, size_t* i, Reporter* reporter,
                     Macro* macro) {
    SourceLocation open = line[*i - 1].where;
    if (*i < line.size() && line[*i].Is(")")) {
        ++*i;
        return true;
    }
    for (;;) {
        if (*i >= line.size()) {
            reporter->Error(open, "missing ')' in macro parameter list");
            return false;
        }
        const PpToken& t = line[*i];
        if (t.Is("...")) {
            macro->variadic = true;
            macro->params.push_back(kVaArgs);
        } else if (t.kind == PpKind::kIdentifier && t.text != kVaArgs) {
            if (std::find(macro->params.begin(), macro->params.end(), t.text) !=
                macro->params.end()) {
                // Windows takes it; the first of the name is the one the body sees.
                reporter->Warning(t.where,
                                  "duplicate macro parameter '" + std::string(t.text) + "'");
            }
            macro->params.push_back(t.text);
        } else {
            reporter->Error(t.where,
                            "expected a parameter name, found '" + std::string(t.text) + "'");
            return false;
        }
        if (macro->params.size() > kMaxParameters) {
            reporter->Error(t.where, "too many macro parameters");
            return false;
        }
        ++*i;
        if (*i < line.size() && line[*i].Is(")")) {
            ++*i;
            return true;
        }
        if (macro->variadic || *i >= line.size() || !line[*i].Is(",")) {
            reporter->Error(*i < line.size() ? line[*i].where : open,
                            "expected ',' or ')' in macro parameter list");
            return false;
        }
        ++*i;
    }
}

// Only a function-like macro has # and ## operators: in an object-like
// one Windows keeps them as text.
bool CheckOperators(const Macro& macro, Reporter* reporter) {
    if (!macro.function_like) return true;
    const std::vector<PpToken>& body = macro.body;
    if (!body.empty() && (body.front().Is("##") || body.back().Is("##"))) {
        const PpToken& at = body.front().Is("##") ? body.front() : body.back();
        reporter->Error(at.where, "'##' cannot be at either end of a macro body");
        return false;
    }
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i].Is("#") && (i + 1 >= body.size() || body[i + 1].param == 0)) {
            reporter->Error(body[i].where, "'#' is not followed by a macro parameter");
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseMacroDefinition(const std::vector<PpToken>& line, SourceLocation where,
                          Reporter* reporter, Macro* macro) {
    if (line.empty()) {
        reporter->Error(where, "macro name missing in #define");
        return false;
    }
    const PpToken& name = line[0];
    if (name.kind != PpKind::kIdentifier) {
        reporter->Error(name.where, "macro name must be an identifier");
        return false;
    }
    if (name.text == "defined") {
        reporter->Error(name.where, "'defined' cannot be used as a macro name");
        return false;
    }
    macro->name = name.text;
    macro->where = name.where;
    size_t i = 1;
    if (i < line.size() && line[i].Is("(") && !(line[i].flags & kSpaceBefore)) {
        macro->function_like = true;
        ++i;
        if (!ParseParameters(line, &i, reporter, macro)) return false;
    }
    macro->body.assign(line.begin() + i, line.end());
    for (PpToken& t : macro->body) {
        t.flags &= ~kAtLineStart;
        if (t.kind != PpKind::kIdentifier) continue;
        auto p = std::find(macro->params.begin(), macro->params.end(), t.text);
        if (p != macro->params.end())
            t.param = static_cast<uint16_t>(p - macro->params.begin() + 1);
    }
    return CheckOperators(*macro, reporter);
}

}  // namespace hlsl
