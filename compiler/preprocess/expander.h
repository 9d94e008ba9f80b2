// Macro expansion by the C rules as Windows has them: arguments expanded
// before substitution (except next to #; next to ## too, unlike C), the result
// rescanned with the macro disabled. Only function-like macros paste with ##.
// Expanded tokens are placed at the outermost macro use.
#pragma once

#include <string>
#include <vector>

#include "preprocess/macro_table.h"
#include "preprocess/reporter.h"
#include "preprocess/text_arena.h"
#include "preprocess/token_source.h"

namespace hlsl {

class Expander {
public:
    // `file_names` names SourceLocation::file for __FILE__.
    Expander(MacroTable* macros, TextArena* arena, Reporter* reporter,
             const std::vector<std::string>* file_names)
        : macros_(macros), arena_(arena), reporter_(reporter), file_names_(file_names) {}

    // Expands `first` together with the tokens of `source` that its macro
    // calls take as arguments; appends the result to `out`.
    void Expand(const PpToken& first, TokenSource* source, std::vector<PpToken>* out);

    // Expands a directive's tokens; `if_mode` leaves `defined X` and
    // `defined(X)` alone for #if.
    void ExpandLine(const std::vector<PpToken>& line, bool if_mode, std::vector<PpToken>* out);

private:
    struct Context {
        const PpToken* pos;
        const PpToken* end;
        Macro* macro;
        SourceLocation where;
        std::vector<PpToken> owned;  // the substituted body when not the macro's own
    };
    struct Run;
    using Arguments = std::vector<std::vector<PpToken>>;

    void Process(Run& run, PpToken token);
    bool Pull(Run& run, PpToken* token);
    bool PullFromContexts(Run& run, PpToken* token);
    void PopContext(Run& run);
    void PushBody(Run& run, Macro* macro, SourceLocation where);
    void PushOwned(Run& run, Macro* macro, std::vector<PpToken> tokens, SourceLocation where);
    bool MakeRoom(Run& run, size_t tokens, SourceLocation where);

    void ExpandFunctionLike(Run& run, Macro* macro, const PpToken& name);
    bool CollectArguments(Run& run, const Macro& macro, const PpToken& name, Arguments* args);
    std::vector<PpToken> Substitute(const Macro& macro, const Arguments& args,
                                    SourceLocation where);
    void PasteAll(std::vector<PpToken>* tokens, SourceLocation where);
    // `arg` fully expanded on its own; `storage` holds it unless nothing changes.
    const std::vector<PpToken>& ExpandedArgument(const std::vector<PpToken>& arg,
                                                 std::vector<PpToken>* storage);
    bool NeedsExpansion(const std::vector<PpToken>& tokens) const;
    bool Stringify(const std::vector<PpToken>& arg, SourceLocation where, PpToken* string);
    // False when the two do not make one token (or the run must stop).
    bool Paste(const PpToken& left, const PpToken& right, SourceLocation where, PpToken* pasted);
    PpToken Builtin(const Macro& macro, const PpToken& use);

    bool CountWork(size_t tokens, SourceLocation where);
    bool CheckCreated(SourceLocation where);
    std::vector<PpToken> TakeVector();
    void GiveVector(std::vector<PpToken> v);

    MacroTable* macros_;
    TextArena* arena_;
    Reporter* reporter_;
    const std::vector<std::string>* file_names_;
    size_t work_ = 0;
    size_t argument_nesting_ = 0;
    std::vector<std::vector<PpToken>> spare_vectors_;
    std::vector<std::vector<Context>> spare_context_stacks_;
};

}  // namespace hlsl
