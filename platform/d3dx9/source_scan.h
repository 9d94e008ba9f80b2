// Token-level looks at HLSL source, for checks glslang cannot be trusted with
// and for placing messages on the right column.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace stand_in {

struct SourceToken {
    std::string text;  // an identifier, a number, or one punctuation character
    int line = 1;
    int column = 1;
};

// Tokens outside comments and string literals; preprocessor lines are kept.
std::vector<SourceToken> ScanTokens(const std::string& source);

// 1-based column of `token` as a whole word on 1-based `line`; 1 when absent.
int ColumnOfToken(const std::string& source, int line, const std::string& token);

// A call `name(` anywhere in the source.
std::optional<SourceToken> FindCall(const std::vector<SourceToken>& tokens,
                                    const std::string& name);

// The first opening bracket, parenthesis or brace that is nested more than
// `max_depth` deep.
std::optional<SourceToken> FindNestingDeeperThan(const std::vector<SourceToken>& tokens,
                                                 int max_depth);

// The first token of the first run of more than `max_tokens` tokens without a
// ';', ',', '{' or '}' between them: one expression or statement that long.
std::optional<SourceToken> FindRunLongerThan(const std::vector<SourceToken>& tokens,
                                             size_t max_tokens);

// The first identifier or number longer than `max_length` characters.
std::optional<SourceToken> FindWordLongerThan(const std::vector<SourceToken>& tokens,
                                              size_t max_length);

// Whether the declaration whose name sits at (line, column) carries "= value".
bool DeclarationHasInitializer(const std::vector<SourceToken>& tokens, int line, int column);

}  // namespace stand_in
