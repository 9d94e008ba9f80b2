#include "preprocess/expander.h"

#include <algorithm>
#include <utility>

#include "preprocess/bounds.h"
#include "preprocess/lexer.h"

namespace hlsl {

// One expansion: its own stack of macro bodies being rescanned, over a source.
struct Expander::Run {
    Run(Expander* owner, TokenSource* bottom, std::vector<PpToken>* out, bool if_mode)
        : owner(owner), bottom(bottom), out(out), if_mode(if_mode) {
        if (!owner->spare_context_stacks_.empty()) {
            contexts = std::move(owner->spare_context_stacks_.back());
            owner->spare_context_stacks_.pop_back();
        }
    }
    ~Run() {
        while (!contexts.empty()) owner->PopContext(*this);
        owner->spare_context_stacks_.push_back(std::move(contexts));
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Expander* owner;
    TokenSource* bottom;
    std::vector<PpToken>* out;
    std::vector<Context> contexts;
    bool if_mode;
    int defined_state = 0;  // 1 after `defined`, 2 after `defined (`
};

void Expander::Expand(const PpToken& first, TokenSource* source, std::vector<PpToken>* out) {
    Run run(this, source, out, false);
    Process(run, first);
    PpToken token;
    while (!reporter_->stopped() && PullFromContexts(run, &token)) Process(run, token);
}

void Expander::ExpandLine(const std::vector<PpToken>& line, bool if_mode,
                          std::vector<PpToken>* out) {
    ListSource source(line);
    Run run(this, &source, out, if_mode);
    PpToken token;
    while (!reporter_->stopped() && Pull(run, &token)) Process(run, token);
}

void Expander::Process(Run& run, PpToken token) {
    if (reporter_->stopped()) return;
    if (run.if_mode) {
        int state = run.defined_state;
        run.defined_state = 0;
        if (state == 1 && token.Is("(")) run.defined_state = 2;
        if (token.kind == PpKind::kIdentifier && token.text == "defined") run.defined_state = 1;
        if (run.defined_state != 0 || (state != 0 && token.kind == PpKind::kIdentifier)) {
            run.out->push_back(token);
            return;
        }
    }
    if (token.kind != PpKind::kIdentifier || (token.flags & kNoExpand)) {
        run.out->push_back(token);
        return;
    }
    Macro* macro = macros_->Find(token.text);
    if (macro == nullptr) {
        run.out->push_back(token);
        return;
    }
    if (macro->active) {
        token.flags |= kNoExpand;
        run.out->push_back(token);
        return;
    }
    if (run.if_mode && !macro->function_like && macro->builtin == Macro::Builtin::kNone &&
        macro->body.empty()) {
        // The Windows preprocessor reads a macro defined as nothing as set: shipped shaders
        // write `#define HLSL_3` and test it with `#if HLSL_3`.
        token.kind = PpKind::kNumber;
        token.text = "1";
        run.out->push_back(token);
        return;
    }
    if (macro->builtin != Macro::Builtin::kNone) {
        run.out->push_back(Builtin(*macro, token));
    } else if (macro->function_like) {
        ExpandFunctionLike(run, macro, token);
    } else {
        PushBody(run, macro, token.where);
    }
}

bool Expander::PullFromContexts(Run& run, PpToken* token) {
    while (!run.contexts.empty()) {
        Context& context = run.contexts.back();
        if (context.pos == context.end) {
            PopContext(run);
            continue;
        }
        *token = *context.pos++;
        token->where = context.where;
        token->flags |= kFromMacro;
        if (token->kind == PpKind::kIdentifier && !(token->flags & kNoExpand)) {
            // Painted now, so it stays unexpanded even once its macro is done.
            const Macro* macro = macros_->Find(token->text);
            if (macro != nullptr && macro->active) token->flags |= kNoExpand;
        }
        return true;
    }
    return false;
}

bool Expander::Pull(Run& run, PpToken* token) {
    if (PullFromContexts(run, token)) return true;
    return run.bottom != nullptr && run.bottom->Next(token);
}

void Expander::PopContext(Run& run) {
    Context& context = run.contexts.back();
    context.macro->active = false;
    if (context.owned.capacity() > 0) GiveVector(std::move(context.owned));
    run.contexts.pop_back();
}

bool Expander::MakeRoom(Run& run, size_t tokens, SourceLocation where) {
    if (!CountWork(tokens, where)) return false;
    if (run.contexts.size() >= preprocess::kMaxContextDepth) {
        reporter_->Fatal(where, "macro expansion nested too deeply");
        return false;
    }
    return true;
}

void Expander::PushBody(Run& run, Macro* macro, SourceLocation where) {
    if (!MakeRoom(run, macro->body.size(), where)) return;
    const PpToken* begin = macro->body.data();
    macro->active = true;
    run.contexts.push_back({begin, begin + macro->body.size(), macro, where, {}});
}

void Expander::PushOwned(Run& run, Macro* macro, std::vector<PpToken> tokens,
                         SourceLocation where) {
    // Substitute counted these tokens as it made them.
    if (!MakeRoom(run, 0, where)) {
        GiveVector(std::move(tokens));
        return;
    }
    macro->active = true;
    Context& context = run.contexts.emplace_back();
    context.owned = std::move(tokens);
    context.pos = context.owned.data();
    context.end = context.pos + context.owned.size();
    context.macro = macro;
    context.where = where;
}

void Expander::ExpandFunctionLike(Run& run, Macro* macro, const PpToken& name) {
    bool call = false;
    bool next_line = false;
    PpToken next;
    if (PullFromContexts(run, &next)) {
        call = next.Is("(");
        if (!call) --run.contexts.back().pos;  // not a call: the token goes back
    } else if (run.bottom != nullptr) {
        call = run.bottom->TakeCallParen(&next_line);
    }
    if (next_line) {
        reporter_->Warning(name.where, "macro '" + std::string(name.text) +
                                           "' is not called: its '(' is on the next line");
    }
    if (!call) {
        run.out->push_back(name);
        return;
    }
    Arguments args;
    if (!CollectArguments(run, *macro, name, &args)) {
        // Windows keeps just the name of a call it cannot make; what the
        // call held is gone.
        if (!reporter_->stopped()) run.out->push_back(name);
        return;
    }
    PushOwned(run, macro, Substitute(*macro, args, name.where), name.where);
}

bool Expander::CollectArguments(Run& run, const Macro& macro, const PpToken& name,
                                Arguments* args) {
    size_t want = macro.params.size();
    size_t count = 1;
    args->reserve(std::max<size_t>(want, 1));
    args->emplace_back();
    size_t depth = 0;     // of ( ): the call ends at a ')' outside them
    size_t grouping = 0;  // of [ ] and { }, which Windows lets hold commas too
    for (;;) {
        PpToken token;
        if (!Pull(run, &token)) {
            reporter_->Warning(name.where, "unterminated call to macro '" + std::string(name.text) +
                                               "': only its name is kept");
            return false;
        }
        if (!CountWork(1, name.where)) return false;
        if (token.Is("(")) {
            ++depth;
        } else if (token.Is(")")) {
            if (depth == 0) break;
            --depth;
        } else if (token.Is("[") || token.Is("{")) {
            ++grouping;
        } else if ((token.Is("]") || token.Is("}")) && grouping > 0) {
            --grouping;
        } else if (token.Is(",") && depth == 0 && grouping == 0 &&
                   !(macro.variadic && count >= want)) {
            // Past the expected count only the number matters, for the message.
            if (++count <= want) args->emplace_back();
            continue;
        }
        if (count <= std::max<size_t>(want, 1)) args->back().push_back(token);
    }
    if (want == 0 && count == 1 && args->front().empty()) {
        args->clear();
        count = 0;
    } else if (macro.variadic && count + 1 == want) {
        args->emplace_back();
        ++count;
    }
    if (count != want) {
        reporter_->Warning(name.where, "macro '" + std::string(name.text) + "' takes " +
                                           std::to_string(want) +
                                           (want == 1 ? " argument" : " arguments") + ", " +
                                           std::to_string(count) + " given: only its name is kept");
        return false;
    }
    return true;
}

std::vector<PpToken> Expander::Substitute(const Macro& macro, const Arguments& args,
                                          SourceLocation where) {
    std::vector<PpToken> result = TakeVector();
    std::vector<std::vector<PpToken>> expanded(args.size());
    std::vector<const std::vector<PpToken>*> expanded_ready(args.size(), nullptr);
    const std::vector<PpToken>& body = macro.body;
    bool joins = false;  // a ## or an empty argument: the paste pass is needed
    if (!CountWork(body.size(), where)) return result;
    for (size_t i = 0; i < body.size() && !reporter_->stopped(); ++i) {
        const PpToken& token = body[i];
        if (token.Is("#")) {
            PpToken string;
            if (!Stringify(args[body[i + 1].param - 1], where, &string)) break;
            string.flags = (string.flags & ~kSpaceBefore) | (token.flags & kSpaceBefore);
            result.push_back(string);
            ++i;
            continue;
        }
        if (token.param == 0) {
            joins = joins || token.Is("##");
            result.push_back(token);
            continue;
        }
        // Windows expands an argument next to ## too, before the paste.
        size_t p = token.param - 1;
        if (expanded_ready[p] == nullptr) {
            expanded_ready[p] = &ExpandedArgument(args[p], &expanded[p]);
        }
        const std::vector<PpToken>& arg = *expanded_ready[p];
        if (!CountWork(arg.size(), where)) break;
        if (arg.empty()) {
            PpToken& placemarker = result.emplace_back();
            placemarker.kind = PpKind::kPlacemarker;
            joins = true;
            continue;
        }
        size_t first = result.size();
        result.insert(result.end(), arg.begin(), arg.end());
        // An argument is spaced as its parameter was, for a later #.
        result[first].flags = (result[first].flags & ~kSpaceBefore) | (token.flags & kSpaceBefore);
        for (size_t k = first; k < result.size() && !joins; ++k) joins = result[k].Is("##");
    }
    for (std::vector<PpToken>& v : expanded) {
        if (v.capacity() > 0) GiveVector(std::move(v));
    }
    if (joins && !reporter_->stopped()) PasteAll(&result, where);
    return result;
}

// Windows pastes after substitution: a ## an argument brought joins its
// neighbours as one written in the body does. Placemarkers (empty arguments)
// leave the other operand as it is, and go.
void Expander::PasteAll(std::vector<PpToken>* tokens, SourceLocation where) {
    std::vector<PpToken>& t = *tokens;
    size_t kept = 0;
    for (size_t i = 0; i < t.size() && !reporter_->stopped(); ++i) {
        if (!t[i].Is("##")) {
            t[kept++] = t[i];
            continue;
        }
        // Only an argument can bring a ## to either end: the body's are refused.
        if (kept == 0 || i + 1 == t.size()) {
            reporter_->Error(where, "'##' in a macro argument has nothing to paste to");
            continue;
        }
        PpToken& left = t[kept - 1];
        const PpToken& right = t[++i];
        PpToken pasted;
        if (right.kind == PpKind::kPlacemarker) continue;
        if (left.kind == PpKind::kPlacemarker) {
            left = right;
        } else if (Paste(left, right, where, &pasted)) {
            left = pasted;
        } else if (!reporter_->stopped()) {
            reporter_->Error(where, "pasting '" + std::string(left.text) + "' and '" +
                                        std::string(right.text) + "' does not give a valid token");
            t[kept++] = right;
        }
    }
    t.resize(kept);
    t.erase(std::remove_if(t.begin(), t.end(),
                           [](const PpToken& x) { return x.kind == PpKind::kPlacemarker; }),
            t.end());
}

bool Expander::NeedsExpansion(const std::vector<PpToken>& tokens) const {
    for (const PpToken& t : tokens) {
        if (t.kind == PpKind::kIdentifier && !(t.flags & kNoExpand) &&
            macros_->MaybeDefined(t.text)) {
            return true;
        }
    }
    return false;
}

const std::vector<PpToken>& Expander::ExpandedArgument(const std::vector<PpToken>& arg,
                                                       std::vector<PpToken>* storage) {
    if (!NeedsExpansion(arg)) return arg;
    SourceLocation where = arg.front().where;
    if (argument_nesting_ >= preprocess::kMaxArgumentNesting) {
        reporter_->Fatal(where, "macro arguments nested too deeply");
        return arg;
    }
    ++argument_nesting_;
    *storage = TakeVector();
    ListSource source(arg);
    {
        Run run(this, &source, storage, false);
        PpToken token;
        while (!reporter_->stopped() && Pull(run, &token)) Process(run, token);
    }
    --argument_nesting_;
    return *storage;
}

bool Expander::Stringify(const std::vector<PpToken>& arg, SourceLocation where, PpToken* string) {
    std::string text = "\"";
    size_t room =
        preprocess::kMaxCreatedBytes - std::min(arena_->bytes(), preprocess::kMaxCreatedBytes);
    for (size_t i = 0; i < arg.size(); ++i) {
        const PpToken& t = arg[i];
        if (text.size() + 2 * t.text.size() + 2 > room) {  // escapes may double it
            reporter_->Fatal(where, "macro expansion too large");
            return false;
        }
        if (i > 0 && (t.flags & kSpaceBefore)) text += ' ';
        if (t.kind != PpKind::kString && t.kind != PpKind::kChar) {
            text += t.text;
            continue;
        }
        for (char c : t.text) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
    }
    text += '"';
    string->kind = PpKind::kString;
    string->text = arena_->Keep(std::move(text));
    string->where = where;
    string->flags = 0;
    string->param = 0;
    return CheckCreated(where);
}

bool Expander::Paste(const PpToken& left, const PpToken& right, SourceLocation where,
                     PpToken* pasted) {
    if (arena_->bytes() + left.text.size() + right.text.size() > preprocess::kMaxCreatedBytes) {
        reporter_->Fatal(where, "macro expansion too large");
        return false;
    }
    std::string text;
    text.reserve(left.text.size() + right.text.size());
    text.append(left.text).append(right.text);
    std::string_view kept = arena_->Keep(std::move(text));
    Diagnostics scratch;
    Reporter quiet(&scratch);
    Lexer lexer(kept, 0, arena_, &quiet);
    PpToken token;
    PpToken after;
    lexer.Next(&token);
    lexer.Next(&after);
    if (token.IsEnd() || token.text.size() != kept.size() || after.kind != PpKind::kEof ||
        scratch.HasError()) {
        return false;
    }
    *pasted = token;
    pasted->text = kept;
    pasted->where = where;
    pasted->flags = left.flags & kSpaceBefore;
    return true;
}

PpToken Expander::Builtin(const Macro& macro, const PpToken& use) {
    PpToken token = use;
    token.param = 0;
    if (macro.builtin == Macro::Builtin::kLine) {
        token.kind = PpKind::kNumber;
        token.text = arena_->Keep(std::to_string(use.where.line));
        return token;
    }
    std::string text = "\"";
    if (use.where.file < file_names_->size()) {
        for (char c : (*file_names_)[use.where.file]) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
    }
    text += '"';
    token.kind = PpKind::kString;
    token.text = arena_->Keep(std::move(text));
    return token;
}

bool Expander::CountWork(size_t tokens, SourceLocation where) {
    work_ += tokens;
    if (work_ <= preprocess::kMaxExpansionWork) return true;
    reporter_->Fatal(where, "macro expansion too large");
    return false;
}

bool Expander::CheckCreated(SourceLocation where) {
    if (arena_->bytes() <= preprocess::kMaxCreatedBytes) return true;
    reporter_->Fatal(where, "macro expansion too large");
    return false;
}

std::vector<PpToken> Expander::TakeVector() {
    if (spare_vectors_.empty()) return {};
    std::vector<PpToken> v = std::move(spare_vectors_.back());
    spare_vectors_.pop_back();
    v.clear();
    return v;
}

void Expander::GiveVector(std::vector<PpToken> v) {
    if (spare_vectors_.size() < 64) spare_vectors_.push_back(std::move(v));
}

}  // namespace hlsl
