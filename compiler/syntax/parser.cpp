#include "syntax/parser.h"

#include "syntax/parser_core.h"
#include "syntax/token_limits.h"

namespace hlsl {

TranslationUnit Parse(const std::vector<Token>& tokens, Diagnostics* diagnostics) {
    TranslationUnit unit;
    if (const auto breach = parsing::FindLimitBreach(tokens)) {
        diagnostics->Error(breach->where, breach->text);
        return unit;
    }
    parsing::Parser(tokens, diagnostics).Run(&unit);
    return unit;
}

}  // namespace hlsl
