#include "syntax/parser.h"

#include "syntax/parser_core.h"

namespace hlsl {

TranslationUnit Parse(const std::vector<Token>& tokens, Diagnostics* diagnostics) {
    TranslationUnit unit;
    syntax::Parser(tokens, diagnostics).Run(&unit);
    return unit;
}

}  // namespace hlsl
