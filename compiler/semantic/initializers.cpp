// Declarations' initial values: { } lists (nested braces flatten; the
// components must fill the type exactly), sampler_state blocks, NULL for
// objects, shader objects compiled for an effect, and the literal-only
// initial values of uniform globals.
#include <algorithm>
#include <functional>

#include "semantic/analysis.h"

namespace hlsl::semantic {

namespace {

// NULL is known by its spelling alone, with no lookup, so CheckInitializer can test for it before
// the value has a type. Within braces it gets no such exemption and goes through Check like
// another name.
bool IsNull(const Expr& expr) {
    return expr.kind == ExprKind::kName && static_cast<const NameExpr&>(expr).name == "NULL";
}

// A compile expression shares the node of an ordinary call; a nonempty profile is what tells the
// two apart.
bool IsShaderCompile(const Expr& expr) {
    return expr.kind == ExprKind::kCall &&
           !static_cast<const CallExpr&>(expr).shader_profile.empty();
}

// The profiles an effect compiles Direct3D 9 shaders for.
constexpr std::string_view kShaderProfiles[] = {
    "vs_1_1", "vs_2_0", "vs_2_a", "vs_2_sw", "vs_3_0", "vs_3_sw", "ps_1_1", "ps_1_2",
    "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a",  "ps_2_b", "ps_2_sw", "ps_3_0", "ps_3_sw"};

// A uniform's initial value is never applied, so a shader object may stand
// in its numbers.
bool ValueUnapplied(const VarDecl& var) {
    // A global without the static modifier counts as a uniform here, whether or not it says so.
    // Static globals and locals do get their initial value, so the exemption leaves them out.
    return var.is_global && !(var.type_syntax.modifiers & kModStatic);
}

// Visits the direct children in source order and does not descend by itself: the visitor recurses
// if it wants the whole tree. Kinds not listed, such as names and sampler_state blocks, count as
// leaves.
template <typename Visit>
void ForEachChild(const Expr& expr, Visit&& visit) {
    switch (expr.kind) {
        case ExprKind::kUnary: visit(*static_cast<const UnaryExpr&>(expr).operand); break;
        case ExprKind::kBinary: {
            const auto& binary = static_cast<const BinaryExpr&>(expr);
            visit(*binary.left);
            visit(*binary.right);
            break;
        }
        case ExprKind::kConditional: {
            const auto& conditional = static_cast<const ConditionalExpr&>(expr);
            visit(*conditional.condition);
            visit(*conditional.if_true);
            visit(*conditional.if_false);
            break;
        }
        case ExprKind::kCall:
            for (const ExprPtr& argument : static_cast<const CallExpr&>(expr).arguments)
                visit(*argument);
            break;
        case ExprKind::kCast: visit(*static_cast<const CastExpr&>(expr).operand); break;
        case ExprKind::kMember: visit(*static_cast<const MemberExpr&>(expr).object); break;
        case ExprKind::kIndex: {
            const auto& index = static_cast<const IndexExpr&>(expr);
            visit(*index.object);
            visit(*index.index);
            break;
        }
        case ExprKind::kInitList:
            for (const ExprPtr& element : static_cast<const InitListExpr&>(expr).elements)
                visit(*element);
            break;
        default: break;
    }
}

}  // namespace

// Leaves the result both in compile.type and as the return value: the string type stands for the
// compiled shader, the error type for a refusal that has been reported.
const Type* Analysis::CheckShaderCompile(CallExpr& compile, bool in_state_block) {
    // The function is compiled on its own, not called: its arguments bind
    // to its uniform parameters there, and nothing of it is this shader's.
    // An effect's state block names what it likes (profiles, functions and
    // arguments are the effect's business) but for the count of arguments.
    const bool known_profile = std::find(std::begin(kShaderProfiles), std::end(kShaderProfiles),
                                         compile.shader_profile) != std::end(kShaderProfiles);
    if (!known_profile && !in_state_block) {
        Error(compile.profile_where, "'" + compile.shader_profile +
                                         "' is not a shader profile (vs_1_1 ... vs_3_0, "
                                         "ps_1_1 ... ps_3_0)");
        return compile.type = types_->Error();
    }
    const std::vector<FunctionDecl*>* overloads = FindFunctions(compile.callee);
    if (!overloads) {
        // With no overloads there is no parameter count to compare with, so a state block's
        // unknown name is accepted here without a report.
        if (in_state_block) return compile.type = types_->String();
        Error(compile.callee_where, "'" + compile.callee + "' : unknown function");
        return compile.type = types_->Error();
    }
    // Elsewhere the arguments are variables, though the shader reading this
    // one does not use them.
    if (!in_state_block) {
        // While info is null, checking the arguments records nothing against the function now
        // being analysed; CheckIntrinsic, for one, then skips has_effects. It has to be put back
        // before the early return below, or the rest of that function would go unrecorded.
        FunctionInfo* const reader = function_.info;
        function_.info = nullptr;
        bool known = true;
        // Check stands on the left of && so that it runs for the remaining arguments too after one
        // has failed, and their errors are also reported.
        for (ExprPtr& argument : compile.arguments)
            if (argument) known = Check(*argument)->cls != TypeClass::kError && known;
        function_.info = reader;
        if (!known) return compile.type = types_->Error();
    }
    // Giving fewer arguments than there are uniform parameters is allowed, giving more is not:
    // with two uniform parameters, zero, one or two arguments pass and three fail.
    const auto takes_all = [&](const FunctionDecl* function) {
        size_t uniforms = 0;
        for (const auto& parameter : function->parameters)
            if (parameter->type_syntax.modifiers & kModUniform) ++uniforms;
        return compile.arguments.size() <= uniforms;
    };
    // One overload with enough uniform parameters satisfies the check; which one it was is not
    // recorded.
    if (std::none_of(overloads->begin(), overloads->end(), takes_all)) {
        Error(compile.callee_where,
              "'" + compile.callee + "' has fewer uniform parameters than the " +
                  std::to_string(compile.arguments.size()) + " arguments it is compiled with");
        return compile.type = types_->Error();
    }
    return compile.type = types_->String();
}

// A null function_.decl means global scope. There the string type is returned without a report, so
// that the surrounding construct can reject it in its own terms; inside a function the report is
// made here.
const Type* Analysis::CheckMisplacedShaderCompile(CallExpr& compile) {
    // Elsewhere at global scope the place judges the shader object (an
    // array size must be a constant; '+' takes numbers).
    if (!function_.decl) return types_->String();
    Error(compile.where, "a compiled shader can only be the initial value of a global");
    return types_->Error();
}

// Values in a global's braces come through here as well, so a compile expression is accepted at
// any nesting depth. It is checked with the strict rules, not those of a state block.
void Analysis::CheckInitialValue(Expr& value, const VarDecl& var) {
    if (var.is_global && IsShaderCompile(value))
        CheckShaderCompile(static_cast<CallExpr&>(value), false);
    else
        Check(value);
}

// Types the leaves before anything counts them. The lists themselves stay untyped until
// TypeInitList, because their type is that of the declaration, which is resolved later.
void Analysis::CheckInitListLeaves(InitListExpr& list, const VarDecl& var) {
    for (ExprPtr& element : list.elements) {
        if (element->kind == ExprKind::kInitList)
            CheckInitListLeaves(static_cast<InitListExpr&>(*element), var);
        else
            CheckInitialValue(*element, var);
    }
}

// Counts components, not elements: a float3 value followed by { 1, 2 } gives 3 + 1 + 1 = 5. A leaf
// without a type adds nothing.
uint64_t Analysis::InitListSlots(const InitListExpr& list) const {
    uint64_t slots = 0;
    for (const ExprPtr& element : list.elements) {
        if (element->kind == ExprKind::kInitList)
            slots += InitListSlots(static_cast<const InitListExpr&>(*element));
        else if (element->type)
            slots += SlotCount(element->type);
    }
    return slots;
}

// Writes to the lists alone; the leaves keep the types Check gave them, which the slot comparison
// reads afterwards.
void Analysis::TypeInitList(InitListExpr& list, const Type* type) {
    // Braces flatten: every list, nested or not, initializes the whole declaration.
    list.type = type;
    for (ExprPtr& element : list.elements)
        if (element->kind == ExprKind::kInitList)
            TypeInitList(static_cast<InitListExpr&>(*element), type);
}

// Walks the flattened leaves in the same order for each step: first that they have usable types,
// then that their components add up, then that objects meet objects. The leaves must have been
// checked before. Numeric leaves are compared by count and are not converted here.
void Analysis::CheckInitListAgainst(InitListExpr& list, const Type* type, const VarDecl& var) {
    TypeInitList(list, type);
    bool leaves_ok = true;
    const std::function<void(const InitListExpr&)> scan = [&](const InitListExpr& l) {
        for (const ExprPtr& element : l.elements) {
            if (element->kind == ExprKind::kInitList)
                scan(static_cast<const InitListExpr&>(*element));
            else if (!element->type || element->type->cls == TypeClass::kError ||
                     element->type->cls == TypeClass::kVoid)
                leaves_ok = false;
        }
    };
    // A leaf with a missing, error or void type has no meaningful size, so the check stops there
    // instead of adding a misleading count error.
    scan(list);
    if (!leaves_ok || type->cls == TypeClass::kError) return;
    // The match is exact in both directions: a float4 refuses three components as well as five.
    // Because the counts agree, the slot indices used below stay within the declared type.
    const uint64_t given = InitListSlots(list);
    const uint64_t needed = SlotCount(type);
    if (given != needed) {
        Error(list.where, "'" + var.name + "' : the initializer has " + std::to_string(given) +
                              " components, but '" + TypeName(type) + "' has " +
                              std::to_string(needed));
        return;
    }
    // Objects in the list must land on objects of the same type, and numbers on numbers.
    uint64_t slot = 0;
    // Shared with slot by all levels of the recursion: a nested list carries on at the slot where
    // its parent stopped, and the first mismatch ends the whole walk with a single error.
    bool ok = true;
    // When neither the declaration nor a leaf holds objects, the comparison slot by slot can be
    // skipped, and a long list of numbers costs one step per leaf.
    const bool objects = HasObjects(type);
    const std::function<void(const InitListExpr&)> place = [&](const InitListExpr& l) {
        for (const ExprPtr& element : l.elements) {
            if (!ok) return;
            if (element->kind == ExprKind::kInitList) {
                place(static_cast<const InitListExpr&>(*element));
                continue;
            }
            const Type* leaf = element->type;
            const uint64_t count = SlotCount(leaf);
            // The exemption covers a numeric slot alone. A compile expression that lands on an
            // object slot is still compared by type.
            const bool unapplied_number = ValueUnapplied(var) && IsShaderCompile(*element) &&
                                          SlotType(type, slot)->IsNumeric();
            if (!unapplied_number && (objects || HasObjects(leaf))) {
                // Types are compared by pointer, which relies on equal types sharing one Type
                // object. Two numeric slots pass whatever their scalar kinds, since the test needs
                // an object on at least one side.
                for (uint64_t i = 0; i < count && ok; ++i) {
                    const Type* want = SlotType(type, slot + i);
                    const Type* have = SlotType(leaf, i);
                    if ((want->IsObject() || have->IsObject()) && want != have) {
                        Error(element->where, "cannot convert '" + TypeName(have) + "' to '" +
                                                  TypeName(want) + "'");
                        ok = false;
                    }
                }
            }
            // The position advances even when the comparison was skipped. After a float3 leaf at
            // slot 0, a sampler leaf must be compared with slot 3, not slot 0.
            slot += count;
        }
    };
    place(list);
}

// The order matters: the value is checked first, the declared type is resolved with that value at
// hand, and then the value is fitted to the type. var.type is set on every path, and the
// initializer may be dropped.
void Analysis::CheckInitializer(VarDecl& var) {
    Expr* init = var.initializer.get();
    if (init) {
        // A sampler_state block and NULL have no type of their own, so they skip Check here and
        // are judged once the declared type is known.
        if (init->kind == ExprKind::kInitList)
            CheckInitListLeaves(static_cast<InitListExpr&>(*init), var);
        else if (init->kind != ExprKind::kSamplerState && !IsNull(*init))
            CheckInitialValue(*init, var);
    }
    const Type* type = ResolveDeclaredType(var.type_syntax, var.array_sizes, init);
    var.type = type;
    if (type->cls == TypeClass::kVoid) {
        Error(var.where, "'" + var.name + "' : a variable cannot be void");
        var.type = types_->Error();
        return;
    }
    // An error type ends the work here, so one bad declaration does not also produce conversion
    // errors.
    if (!init || type->cls == TypeClass::kError) return;
    switch (init->kind) {
        case ExprKind::kInitList:
            CheckInitListAgainst(static_cast<InitListExpr&>(*init), type, var);
            return;
        case ExprKind::kSamplerState: {
            init->type = type;
            auto& block = static_cast<SamplerStateExpr&>(*init);
            // The state values are looked at before the variable's type, because the block may be
            // discarded below.
            for (const SamplerStateExpr::State& state : block.states)
                if (state.value) RefuseInStateValue(*state.value);
            if (type->cls == TypeClass::kSampler) return;
            // Without the keyword, the block is dropped from a variable that is not a sampler with
            // no report. The error reads init, so it must come before the reset, which destroys
            // the block and leaves init dangling.
            if (block.keyword)
                Error(init->where,
                      "sampler_state can only initialize a sampler, not '" + TypeName(type) + "'");
            // The state block of any other variable is an effect's, for no sampler.
            var.initializer.reset();
            return;
        }
        default: break;
    }
    // This has to come before Coerce, since NULL was never given a type to convert from. For an
    // object the initializer is removed, so the variable ends up like one declared without a
    // value.
    if (IsNull(*init)) {
        if (!type->IsObject()) {
            Error(init->where, "NULL can only initialize an object, not '" + TypeName(type) + "'");
            return;
        }
        var.initializer.reset();
        return;
    }
    // The value stays as it is, a string type on a numeric variable; Coerce would be asked to
    // convert between the two.
    if (ValueUnapplied(var) && IsShaderCompile(*init) && type->IsNumeric()) return;
    Coerce(var.initializer, type);
}

// Reports at most one offender per initializer, the first in source order. It reads name
// declarations and call targets, so the expression must have been checked before. A static
// constant is accepted by its modifiers, without following its own value.
void Analysis::RequireLiteralInitializer(const Expr& expr) {
    // A uniform's initial value must be known without running the shader:
    // literals, constructors, intrinsics and static constants.
    uint32_t depth = 0;
    const std::function<bool(const Expr&)> literal = [&](const Expr& e) {
        if (depth > kMaxExpressionDepth) return true;  // too deep: reported when checked
        // A compiled shader's arguments are the values of its uniforms, any expression.
        if (IsShaderCompile(e)) return true;
        if (e.kind == ExprKind::kName) {
            const VarDecl* decl = static_cast<const NameExpr&>(e).decl;
            const uint32_t mods = decl ? decl->type_syntax.modifiers : 0;
            // Both modifiers are needed: static alone can change while the shader runs, and const
            // alone is still a uniform. A name with no declaration passes here.
            if (decl && (!(mods & kModStatic) || !(mods & kModConst))) {
                Error(e.where, "'" + decl->name +
                                   "' in the initial value of a global: it must be a literal "
                                   "expression");
                return false;
            }
        }
        // A call to an intrinsic falls through to its arguments: for sin(x) with a uniform x, the
        // report is about x, not about sin.
        if (e.kind == ExprKind::kCall &&
            static_cast<const CallExpr&>(e).target == CallExpr::Target::kFunction) {
            Error(e.where, "'" + static_cast<const CallExpr&>(e).callee +
                               "' in the initial value of a global: it must be a literal "
                               "expression");
            return false;
        }
        bool ok = true;
        // Depth follows the current path, not the number of nodes, so a wide expression does not
        // reach the limit.
        ++depth;
        // Once a child fails, its later siblings are not visited, which keeps the report to one.
        ForEachChild(e, [&](const Expr& child) { ok = ok && literal(child); });
        --depth;
        return ok;
    };
    literal(expr);
}

}  // namespace hlsl::semantic
