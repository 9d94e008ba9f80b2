// The entry point's call tree: which globals it uses (static globals bring
// their initializers along), recursion and calls of functions never defined
// (both refused), and the dimension each plain sampler is sampled with.
#include "semantic/analysis.h"

namespace hlsl::semantic {

namespace {

const char* DimWord(SamplerDim dim) {
    return dim == SamplerDim::kAny ? "any" : SamplerDimName(dim);
}

// Strips all array layers, so a `sampler s[2][3]` gives the sampler type. A null type stays null.
const Type* Innermost(const Type* type) {
    while (type && type->cls == TypeClass::kArray) type = type->element;
    return type;
}

// D3D9 keeps a 1D texture as a 2D one: tex1D and tex2D use a sampler alike.
bool SameUse(SamplerDim a, SamplerDim b) {
    const auto flat = [](SamplerDim dim) { return dim == SamplerDim::k1D ? SamplerDim::k2D : dim; };
    return flat(a) == flat(b);
}

// Null means that the function was declared but has no body; callers have to test for it.
FunctionDecl* DefinitionOf(FunctionDecl* function) {
    return function->body ? function : function->definition;
}

}  // namespace

void Analysis::WalkCallTree(FunctionDecl* entry, AnalyzedShader* shader) {
    // Depth first without recursion, so that long call chains cannot exhaust the stack.
    struct Frame {
        // The owner is a function or a static global whose initializer runs; for a global the
        // function pointer is null.
        Reached reached;
        size_t next_global = 0;
        size_t next_call = 0;
    };
    std::vector<Frame> stack;
    std::vector<Reached> order;  // callees before callers
    std::vector<CallSite> recursive_calls;
    // Marks the owner before pushing it, so that a call back to it is seen as recursion. The push
    // may move the stack's storage, so a Frame reference taken earlier must not be used
    // afterwards; the loop below continues at once.
    const auto enter = [&](const void* owner, FunctionDecl* function) {
        InfoOf(owner).visit = FunctionInfo::Visit::kInProgress;
        stack.push_back({{owner, function}});
    };
    enter(entry, entry);
    // One turn takes one step of the top frame: its next global, then its next call, then its
    // completion. The two indices let a frame resume where it stopped once a callee is done. If
    // `main` calls `a` and `a` calls `b`, the functions come out as `b`, `a`, `main`.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        FunctionInfo& info = InfoOf(frame.reached.owner);
        if (frame.next_global < info.globals.size()) {
            VarDecl* global = info.globals[frame.next_global++];
            // is_used also serves as the visited mark for globals, and used_globals_ remembers
            // which marks ForgetEntry has to clear.
            if (global->is_used) continue;
            global->is_used = true;
            used_globals_.push_back(global);
            // A uniform's initializer is not run by the shader, so what it mentions does not count
            // as used.
            const bool runs = (global->type_syntax.modifiers & kModStatic) && global->initializer;
            if (runs && InfoOf(global).visit == FunctionInfo::Visit::kUnseen)
                enter(global, nullptr);
            continue;
        }
        if (frame.next_call < info.calls.size()) {
            const CallSite& site = info.calls[frame.next_call++];
            FunctionDecl* definition = DefinitionOf(site.callee);
            if (!definition) {
                Error(site.call->callee_where,
                      "'" + site.callee->name + "' is called but never defined");
                continue;
            }
            // In progress means that the callee is still on the stack, so this call closes a
            // cycle, directly or through others: with `a` calling `b` and `b` calling `a`, the
            // call inside `b` is recorded. A callee already done is shared and needs no second
            // visit.
            const FunctionInfo::Visit visit = InfoOf(definition).visit;
            if (visit == FunctionInfo::Visit::kInProgress)
                recursive_calls.push_back(site);
            else if (visit == FunctionInfo::Visit::kUnseen)
                enter(definition, definition);
            continue;
        }
        info.visit = FunctionInfo::Visit::kDone;
        if (frame.reached.function) shader->functions.push_back(frame.reached.function);
        order.push_back(frame.reached);
        stack.pop_back();
    }

    // Waits for the end of the walk because the decision needs the complete set of reached
    // functions.
    if (!recursive_calls.empty()) ResolveRecursion(recursive_calls, shader->functions);

    DecideSamplerDims(order, shader);
}

void Analysis::DecideSamplerDims(const std::vector<Reached>& order, AnalyzedShader* shader) {
    // Callees first: a function's sampler parameters need what its body and
    // its callees sample them with.
    std::unordered_map<const VarDecl*, SamplerUse> decided;
    for (const Reached& frame : order) {
        FunctionInfo& info = InfoOf(frame.owner);
        // Rebuilt for each entry point. A static global has no parameters and gets an empty list.
        info.parameter_needs.assign(frame.function ? frame.function->parameters.size() : 0, {});
        for (size_t i = 0; i < info.parameter_needs.size(); ++i) {
            const Type* type = Innermost(frame.function->parameters[i]->type);
            // A typed sampler parameter starts with its own dimension, a plain one with kAny until
            // a use decides it.
            if (type && type->cls == TypeClass::kSampler)
                info.parameter_needs[i].dim = type->sampler_dim;
        }
        // Each element of an array has a dimension of its own: lowering, which
        // knows the elements, decides theirs.
        const auto apply = [&](const SamplerRef& ref, SamplerDim dim, SourceLocation where) {
            // Will point at the record this use is checked against: one shared by all functions
            // for a plain global, or one in the current function's needs for a parameter.
            SamplerUse* previous = nullptr;
            std::string name;
            if (ref.global) {
                const Type* type = ref.global->type;
                if (!type || type->cls != TypeClass::kSampler) return;
                name = ref.global->name;
                // A typed global already has its dimension, so a use is checked against the type
                // and nothing is recorded.
                if (type->sampler_dim != SamplerDim::kAny) {
                    if (!SameUse(type->sampler_dim, dim))
                        Error(where, "'" + name + "' is a " + TypeName(type) +
                                         ", but is sampled as " + DimWord(dim) + " here");
                    return;
                }
                previous = &decided[ref.global];
            } else if (ref.parameter >= 0 &&
                       static_cast<size_t>(ref.parameter) < info.parameter_needs.size() &&
                       frame.function->parameters[ref.parameter]->type->cls ==
                           TypeClass::kSampler) {
                previous = &info.parameter_needs[ref.parameter];
                name = frame.function->parameters[ref.parameter]->name;
            } else {
                return;
            }
            // The first use decides, and later ones must agree with it: tex2D followed by texCUBE
            // on one sampler is reported at the texCUBE.
            if (previous->dim == SamplerDim::kAny) {
                previous->dim = dim;
                previous->where = where;
            } else if (!SameUse(previous->dim, dim)) {
                Error(where, "'" + name + "' is sampled as " + DimWord(dim) + " here, but as " +
                                 DimWord(previous->dim) + " before: a sampler has one dimension");
            } else if (dim == SamplerDim::k2D) {
                // Makes the order of uses irrelevant: 1D then 2D is raised to 2D here, and 2D then
                // 1D stays 2D.
                previous->dim = dim;  // 1D and 2D: a 2D texture
            }
        };
        for (const SamplerUse& use : info.sampler_uses) apply(use.ref, use.dim, use.where);
        for (const CallSite& site : info.calls) {
            FunctionDecl* definition = DefinitionOf(site.callee);
            if (!definition) continue;
            const FunctionInfo& callee = InfoOf(definition);
            // Passes a callee's needs on to the caller's arguments. If `f(sampler t)` samples `t`
            // with tex2D, then `f(s)` counts as a 2D use of `s` at the place of the call. When `s`
            // is itself a parameter, the need travels on to the next caller.
            for (const auto& [parameter, ref] : site.sampler_arguments)
                if (static_cast<size_t>(parameter) < callee.parameter_needs.size() &&
                    callee.parameter_needs[parameter].dim != SamplerDim::kAny)
                    apply(ref, callee.parameter_needs[parameter].dim, site.call->callee_where);
        }
    }
    for (VarDecl* global : global_order_) {
        const Type* type = Innermost(global->type);
        if (!global->is_used || !type || type->cls != TypeClass::kSampler) continue;
        const auto found = decided.find(global);
        shader->sampler_dims[global] = type->sampler_dim != SamplerDim::kAny ? type->sampler_dim
                                       : found != decided.end()              ? found->second.dim
                                                                             : SamplerDim::kAny;
    }
}

// Judges the function by its own signature and recorded effects; ResolveRecursion adds what its
// callees do. A function that returns a value does not qualify, and neither does one with an out
// parameter.
bool Analysis::DoesNothing(FunctionDecl* function) const {
    const Type* returned = function->return_type.resolved;
    if (!returned || returned->cls != TypeClass::kVoid) return false;
    for (const auto& parameter : function->parameters)
        if (parameter->type_syntax.modifiers & kModOut) return false;
    const auto found = infos_.find(function);
    return found != infos_.end() && !found->second.has_effects;
}

void Analysis::ResolveRecursion(const std::vector<CallSite>& recursive_calls,
                                const std::vector<FunctionDecl*>& reached) {
    // The functions that do nothing, their callees included: the largest set
    // closed under calls, found by removing offenders until none is left.
    std::unordered_map<const FunctionDecl*, bool> idle;
    for (FunctionDecl* function : reached) idle[function] = DoesNothing(function);
    // Entries change only from true to false, so the loop ends. Say `a` and `b` call each other
    // and `b` also calls `c`, which writes a global: `c` starts as false, `b` follows, then `a`.
    // Calls without a definition are passed over, as the walk has reported them.
    for (bool changed = true; changed;) {
        changed = false;
        for (FunctionDecl* function : reached) {
            if (!idle[function]) continue;
            for (const CallSite& site : InfoOf(function).calls) {
                const FunctionDecl* callee = DefinitionOf(site.callee);
                if (callee && !idle[callee]) {
                    idle[function] = false;
                    changed = true;
                    break;
                }
            }
        }
    }
    for (const CallSite& site : recursive_calls) {
        // A call missing from statement_calls_ has no slot to rewrite, so it is refused even if
        // its callee does nothing.
        const auto slot = statement_calls_.find(site.call);
        if (idle[DefinitionOf(site.callee)] && slot != statement_calls_.end()) {
            // The call becomes the statement `0;`.
            auto nothing = std::make_unique<LiteralExpr>();
            nothing->where = site.call->where;
            nothing->literal_kind = LiteralExpr::Kind::kInt;
            nothing->text = "0";
            nothing->type = types_->Scalar(ScalarKind::kInt);
            // Kept alive: the call graph still points at it.
            dropped_calls_.push_back(std::move(*slot->second));
            *slot->second = std::move(nothing);
            continue;
        }
        Error(site.call->callee_where, "recursive call to '" + site.callee->name + "'");
    }
}

}  // namespace hlsl::semantic
