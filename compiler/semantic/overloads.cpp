// Calls: constructors, user functions (overloads ranked by conversion cost;
// a user function with an intrinsic's name takes precedence when it fits),
// intrinsics and texture methods.
#include "semantic/analysis.h"

namespace hlsl::semantic {

namespace {

// An intrinsic a user function of the same name falls back to when none of its
// overloads fits; one ps_3_0 refuses is not.
const IntrinsicInfo* FallbackIntrinsic(const std::string& name) {
    // A refused row counts as no fallback, so a user function named like one, say noise, gets the
    // ordinary overload error when its arguments do not fit.
    const IntrinsicInfo* intrinsic = FindIntrinsic(name);
    return intrinsic && intrinsic->availability == Availability::kAvailable ? intrinsic : nullptr;
}

// True for inout parameters as well, since only the out bit is tested.
bool IsOut(const VarDecl& parameter) { return (parameter.type_syntax.modifiers & kModOut) != 0; }

// Whether an argument of `from` can bind to `parameter`.
bool Fits(Conversion in, Conversion out, bool is_in, bool is_out) {
    // A direction the parameter does not use is ignored: a pure out parameter needs only the
    // conversion back to the argument, an inout one needs both.
    return (!is_in || in != Conversion::kImpossible) && (!is_out || out != Conversion::kImpossible);
}

// The costs hold one entry per argument of the call. They stay empty when there is just one
// candidate, as nothing is compared then.
struct Candidate {
    FunctionDecl* function = nullptr;
    std::vector<ConversionCost> costs;
};

// a is at least as good as b for every argument, and better for one.
bool Better(const Candidate& a, const Candidate& b) {
    bool strictly = false;
    // Both lists come from the same call and so have the same length, even if one overload has
    // extra defaulted parameters.
    for (size_t i = 0; i < a.costs.size(); ++i) {
        if (b.costs[i] < a.costs[i]) return false;
        if (a.costs[i] < b.costs[i]) strictly = true;
    }
    // Equal costs throughout give false in both directions. The same happens if a is cheaper for
    // the first argument and b for the second, and either case ends as an ambiguous call.
    return strictly;
}

}  // namespace

// Reads the types that checking stored in the arguments, so they must have been checked first. A
// call without arguments gives "()".
std::string Analysis::ArgumentTypes(const CallExpr& call) const {
    std::string text = "(";
    for (size_t i = 0; i < call.arguments.size(); ++i) {
        if (i) text += ", ";
        text += TypeName(call.arguments[i]->type);
    }
    return text + ")";
}

// Tries the readings of a call in a fixed order: object method, constructor, user function,
// intrinsic. Arguments are checked before any of these, because overload choice needs their types.
const Type* Analysis::CheckCall(CallExpr& call) {
    if (!call.shader_profile.empty()) return CheckMisplacedShaderCompile(call);
    // Failure is only noted here, so the remaining arguments are still checked and their own
    // errors reported.
    bool arguments_ok = true;
    const Type* object = call.object ? Check(*call.object) : nullptr;
    if (object && object->cls == TypeClass::kError) arguments_ok = false;
    for (ExprPtr& argument : call.arguments)
        if (Check(*argument)->cls == TypeClass::kError) arguments_ok = false;
    if (object) {
        // t.Sample(s, uv): the methods of Texture2D and its kin.
        return arguments_ok ? CheckObjectMethod(call, object) : types_->Error();
    }

    if (call.type_syntax) {
        const Type* type = ResolveTypeSyntax(*call.type_syntax);
        return arguments_ok ? CheckConstructor(call, type) : types_->Error();
    }
    if (!arguments_ok) return types_->Error();

    if (std::vector<FunctionDecl*>* overloads = FindFunctions(call.callee)) {
        bool viable = false;
        const Type* result = CallUserFunction(call, *overloads, &viable);
        // Only a call that no overload accepts falls back. An ambiguous call or one whose
        // arguments fail to bind leaves viable true, and its error stands.
        const IntrinsicInfo* fallback = viable ? nullptr : FallbackIntrinsic(call.callee);
        return fallback ? CheckIntrinsic(call, *fallback) : result;
    }
    // Refused intrinsics are found here too, so only names without a free-function row are
    // reported as unknown.
    if (const IntrinsicInfo* intrinsic = FindIntrinsic(call.callee))
        return CheckIntrinsic(call, *intrinsic);
    Error(call.callee_where, "'" + call.callee + "' : unknown function");
    return types_->Error();
}

bool Analysis::Accepts(const FunctionDecl& function, const CallExpr& call) const {
    const auto& parameters = function.parameters;
    const size_t count = call.arguments.size();
    if (count > parameters.size()) return false;
    // Only the first omitted parameter is examined, relying on defaults being trailing. For three
    // parameters and one argument, parameters[1] must have an initializer. The size test before it
    // keeps the index in range.
    if (count < parameters.size() && !parameters[count]->initializer) return false;
    for (size_t i = 0; i < count; ++i) {
        const VarDecl& parameter = *parameters[i];
        const Type* argument = call.arguments[i]->type;
        const Type* type = parameter.type ? parameter.type : types_->Error();
        const bool is_out = IsOut(parameter);
        // A parameter with neither modifier is an input; one marked out is an input only if the in
        // bit is set too.
        const bool is_in = !is_out || (parameter.type_syntax.modifiers & kModIn);
        if (!Fits(ClassifyImplicit(argument, type), ClassifyImplicit(type, argument), is_in,
                  is_out)) {
            return false;
        }
    }
    return true;
}

// Call this only for a function that Accepts has passed, because it indexes the parameters by
// argument number without a check.
std::vector<ConversionCost> Analysis::ArgumentCosts(const FunctionDecl& function,
                                                    const CallExpr& call) const {
    std::vector<ConversionCost> costs;
    costs.reserve(call.arguments.size());
    for (size_t i = 0; i < call.arguments.size(); ++i) {
        const Type* type = function.parameters[i]->type;
        costs.push_back(Cost(*call.arguments[i], type ? type : types_->Error()));
    }
    return costs;
}

const Type* Analysis::CallUserFunction(CallExpr& call, std::vector<FunctionDecl*>& overloads,
                                       bool* viable) {
    std::vector<Candidate> candidates;
    const size_t count = call.arguments.size();
    for (FunctionDecl* function : overloads) {
        if (Accepts(*function, call)) candidates.push_back({function, {}});
    }
    // Only a choice needs the costs that rank it.
    if (candidates.size() > 1) {
        for (Candidate& candidate : candidates) {
            candidate.costs = ArgumentCosts(*candidate.function, call);
        }
    }
    *viable = !candidates.empty();
    // Stays silent when an intrinsic can take over, since CheckCall then tries that one; otherwise
    // a valid intrinsic call would leave an error behind.
    if (candidates.empty()) {
        if (!FallbackIntrinsic(call.callee))
            Error(call.callee_where,
                  "no overload of '" + call.callee + "' takes " + ArgumentTypes(call));
        return types_->Error();
    }
    const Candidate* best = nullptr;
    for (const Candidate& candidate : candidates) {
        bool beats_all = true;
        // With a single candidate nothing is compared, so it wins with empty costs. Better cannot
        // hold both ways, so at most one candidate beats all others.
        for (const Candidate& other : candidates)
            if (&other != &candidate && !Better(candidate, other)) beats_all = false;
        if (beats_all) best = &candidate;
    }
    if (!best) {
        Error(call.callee_where, "ambiguous call to '" + call.callee + "'");
        return types_->Error();
    }
    FunctionDecl* function = best->function;
    if (!BindArguments(call, function)) return types_->Error();
    call.target = CallExpr::Target::kFunction;
    call.function = function;
    // This list and the call site below keep the address of the call, so the node must not move
    // while they are in use.
    if (!function->body) prototype_calls_.push_back(&call);
    if (function_.info) {
        CallSite site;
        site.callee = function;
        site.call = &call;
        // Runs over the written arguments only, pairing each sampler with its parameter index so
        // that uses inside the callee can be traced to the caller's sampler.
        for (size_t i = 0; i < count; ++i) {
            const Type* type = function->parameters[i]->type;
            if (type && type->cls == TypeClass::kSampler) {
                const SamplerRef ref = SamplerOf(*call.arguments[i]);
                if (ref.Valid()) site.sampler_arguments.emplace_back(static_cast<int>(i), ref);
            }
        }
        function_.info->calls.push_back(std::move(site));
    }
    const Type* result = function->return_type.resolved;
    return result ? result : types_->Error();
}

// Call it for the chosen overload only: coercion may rewrite the argument expressions, which would
// spoil the comparison of other candidates.
bool Analysis::BindArguments(CallExpr& call, FunctionDecl* function) {
    bool ok = true;
    for (size_t i = 0; i < call.arguments.size(); ++i) {
        const VarDecl& parameter = *function->parameters[i];
        ExprPtr& argument = call.arguments[i];
        if (!IsOut(parameter)) {
            // Coerce stands left of && so that it still runs after an earlier argument has failed.
            ok = Coerce(argument, parameter.type) && ok;
            continue;
        }
        // Out arguments stay as written: lowering copies back through the
        // parameter's type.
        if (argument->kind == ExprKind::kMember &&
            static_cast<const MemberExpr&>(*argument).swizzle.size() > 1 &&
            static_cast<const MemberExpr&>(*argument).object->type->cls == TypeClass::kMatrix) {
            Error(static_cast<const MemberExpr&>(*argument).member_where,
                  "a matrix swizzle of several components cannot be an out "
                  "argument; pass a vector and assign it to the swizzle after "
                  "the call");
            ok = false;
            continue;
        }
        NoteWrite(*argument);
        ok = RequireWritable(*argument, argument->where, "an out argument", call.callee) && ok;
    }
    return ok;
}

}  // namespace hlsl::semantic
