/*
 * Analyses a parsed unit in two stages. Constructing a UnitAnalysis walks the top-level items in
 * source order, resolving types, declaring globals and functions and checking bodies as it meets
 * them; ForEntry then checks one entry function and walks its call tree. UnitAnalysis forwards to
 * semantic::Analysis, which carries the function context, the infos kept per function or global
 * and the list of globals from one stage to the next. ForEntry leaves marks on the shared tree, so
 * a new call first clears those of the call before it.
 */
#include "semantic/analyzer.h"

#include "semantic/analysis.h"

namespace hlsl {

// The analysis is gone when this returns, but the result holds plain pointers into the unit's
// tree, so the unit must outlive the result.
AnalyzedShader Analyze(TranslationUnit* unit, const std::string& entry, TypeTable* types,
                       Diagnostics* diagnostics) {
    UnitAnalysis analysis(unit, types, diagnostics);
    return analysis.ForEntry(entry, diagnostics);
}

UnitAnalysis::UnitAnalysis(TranslationUnit* unit, TypeTable* types, Diagnostics* diagnostics)
    : analysis_(std::make_unique<semantic::Analysis>(unit, types, diagnostics)) {
    analysis_->AnalyseUnit();
}

// Defined here because unique_ptr needs the complete semantic::Analysis to delete it, and the
// header only forward-declares that class.
UnitAnalysis::~UnitAnalysis() = default;

AnalyzedShader UnitAnalysis::ForEntry(const std::string& entry, Diagnostics* diagnostics) {
    return analysis_->ForEntry(entry, diagnostics);
}

bool UnitAnalysis::ServesAnotherEntry() const { return !analysis_->RewroteTree(); }

namespace semantic {

Analysis::Analysis(TranslationUnit* unit, TypeTable* types, Diagnostics* diagnostics)
    : unit_(unit), types_(types), diagnostics_(diagnostics) {}

void Analysis::AnalyseUnit() {
    // HLSL reads in one pass: every name is declared before its use.
    for (TopLevel& item : unit_->items) {
        switch (item.kind) {
            case TopLevel::Kind::kPackMatrix:
                pack_row_major_ = item.pack_row_major;
                pack_pragma_seen_ = true;
                break;
            case TopLevel::Kind::kStruct:
                if (item.structure) ResolveStruct(item.structure);
                break;
            case TopLevel::Kind::kTypedef:
                if (item.type_alias) DeclareTypedef(item.type_alias.get());
                break;
            case TopLevel::Kind::kVariables:
                if (item.variables && !item.variables->vars.empty()) {
                    // The declarators share the written modifiers: one check for all.
                    const VarDecl& first = *item.variables->vars.front();
                    CheckModifiers(first.type_syntax, DeclarationPlace::kGlobal, first.name);
                    for (auto& var : item.variables->vars) DeclareGlobal(var.get());
                }
                break;
            case TopLevel::Kind::kFunction:
                if (item.function) DeclareFunction(item.function.get());
                break;
            case TopLevel::Kind::kTechnique:
                // The cast below checks nothing: a pass has to be a non-null SamplerStateExpr.
                for (ExprPtr& pass : item.passes)
                    for (SamplerStateExpr::State& state :
                         static_cast<SamplerStateExpr&>(*pass).states)
                        if (state.value) RefuseInStateValue(*state.value);
                break;
        }
    }
    // Waits until all items are read, since a body may call a prototype that is defined further
    // down. A call whose function has no definition keeps the prototype, and WalkCallTree reports
    // it if the entry point reaches it.
    for (CallExpr* call : prototype_calls_)
        if (call->function && call->function->definition)
            call->function = call->function->definition;
}

AnalyzedShader Analysis::ForEntry(const std::string& entry, Diagnostics* diagnostics) {
    diagnostics_ = diagnostics;
    ForgetEntry();
    // The comparison is by name and covers the whole unit: with entry `main`, a `uniform out`
    // parameter of a helper `f` is refused even if `main` does not call `f`.
    for (const auto& [function, parameter] : uniform_out_parameters_)
        if (function->name != entry) RefuseUniformOut(*parameter);

    AnalyzedShader shader;
    // Filled before the lookup, so a missing entry still yields the globals, with a null entry and
    // no functions.
    shader.globals = global_order_;
    FunctionDecl* entry_function = FindEntry(entry);
    if (!entry_function) return shader;
    CheckEntry(entry_function, &shader);
    WalkCallTree(entry_function, &shader);
    return shader;
}

// Takes back what the previous entry left on the tree. If visit stayed kDone, the next walk would
// pass over shared callees and leave them out of its function list. The is_uniform flag of globals
// stays, as it does not depend on the entry.
void Analysis::ForgetEntry() {
    for (VarDecl* parameter : uniform_entry_parameters_) parameter->is_uniform = false;
    for (VarDecl* global : used_globals_) global->is_used = false;
    uniform_entry_parameters_.clear();
    used_globals_.clear();
    for (auto& [owner, info] : infos_) info.visit = FunctionInfo::Visit::kUnseen;
}

// The key is the address of a function or of a global, so an initializer can have calls and used
// globals of its own, just as a body has. An owner not met before gets a fresh entry.
FunctionInfo& Analysis::InfoOf(const void* owner) { return infos_[owner]; }

void Analysis::DeclareGlobal(VarDecl* var) {
    var->is_global = true;
    function_ = FunctionContext{};
    // The initializer is checked under the variable's own info, which WalkCallTree enters when a
    // used static global has an initializer.
    function_.info = &InfoOf(var);
    CheckInitializer(*var);
    function_ = FunctionContext{};

    const Type* type = var->type;
    const uint32_t modifiers = var->type_syntax.modifiers;
    const bool is_static = (modifiers & kModStatic) != 0;
    // Every global but a static one is an input the application sets (const
    // changes nothing: globals are read-only anyway); objects are bound, not set.
    var->is_uniform = !is_static && type && HasNumeric(type);
    if (var->initializer && var->initializer->kind == ExprKind::kSamplerState) {
        Warning(var->initializer->where, "sampler_state settings are not applied");
    } else if (var->initializer && var->is_uniform) {
        // The error count tells whether the literal check complained; the warning is added only if
        // it did not, so one initializer does not get both messages.
        const size_t errors_before = diagnostics_->list().size();
        RequireLiteralInitializer(*var->initializer);
        if (diagnostics_->list().size() == errors_before)
            Warning(var->where, "initializers of globals are not applied");
    } else if (var->initializer && !is_static && type && type->cls == TypeClass::kString) {
        // An effect reads a string's or a shader's value from the file, not from another.
        RequireLiteralInitializer(*var->initializer);
    }
    // A plain `const` global is still set by the application, so its value is unknown here:
    // `static const int N = 4;` can size an array through constants_, `const int N = 4;` is not
    // recorded. This follows CheckInitializer because the value is computed from the checked
    // expression.
    if (is_static && (modifiers & kModConst)) RememberConstant(*var);
    if (is_static) RefuseStaticStructOfObjects(*var);
    if (DeclareVariable(var)) global_order_.push_back(var);
}

void Analysis::DeclareFunction(FunctionDecl* function) {
    function_ = FunctionContext{};
    function_.decl = function;
    function_.info = &InfoOf(function);
    const Type* return_type = ResolveTypeSyntax(function->return_type);
    CheckModifiers(function->return_type, DeclarationPlace::kReturn, function->name);
    if (HoldsStrings(return_type, function->return_type)) {
        Error(function->where, "'" + function->name +
                                   "' : a string can only be a global variable, not " +
                                   "a function's return type");
        // Both copies change: the local one is compared with earlier overloads below, and the
        // resolved one makes AnalyzeFunctionBody skip its missing-return check.
        return_type = function->return_type.resolved = types_->Error();
    }
    bool defaults_started = false;
    for (auto& parameter : function->parameters) {
        VarDecl& p = *parameter;
        p.is_parameter = true;
        // Refused on any function but the entry point, which is known later.
        if (CheckModifiers(p.type_syntax, DeclarationPlace::kParameter, p.name) &&
            (p.type_syntax.modifiers & kModUniform) && (p.type_syntax.modifiers & kModOut))
            uniform_out_parameters_.push_back({function, &p});
        if (!p.array_sizes.empty() && !p.array_sizes.front()) {
            Error(p.where, "'" + p.name + "' : an array parameter needs its size");
            p.array_sizes.clear();
        }
        CheckInitializer(p);
        if (RefuseString(p, DeclarationPlace::kParameter)) p.type = types_->Error();
        const bool is_out = (p.type_syntax.modifiers & kModOut) != 0;
        if (p.initializer) {
            if (is_out)
                Error(p.where,
                      "'" + p.name + "' is an out parameter and cannot have a default value");
            // From here on a parameter without a default is an error: `f(int a = 1, int b)` is
            // refused at `b`. An out parameter cannot have a default, so it is refused after this
            // point too.
            defaults_started = true;
        } else if (defaults_started && !is_out) {
            Error(p.where,
                  "'" + p.name + "' needs a default value: it follows a parameter that has one");
        } else if (defaults_started) {
            Error(p.where,
                  "'" + p.name + "' is an out parameter after a parameter with a default value");
        }
    }
    CheckAttributes(function->attributes, false);
    function_ = FunctionContext{};

    std::vector<FunctionDecl*>& overloads = functions_[function->name];
    for (FunctionDecl*& existing : overloads) {
        // Two declarations are the same function when their parameter counts and types agree, with
        // types compared by address. `float f(int)` and `float f(float)` live side by side, while
        // `int f(int)` after `float f(int)` is refused for its return type.
        if (existing->parameters.size() != function->parameters.size()) continue;
        bool same = true;
        for (size_t i = 0; i < function->parameters.size() && same; ++i)
            same = existing->parameters[i]->type == function->parameters[i]->type;
        if (!same) continue;
        if (existing->return_type.resolved != return_type) {
            Error(function->where,
                  "'" + function->name + "' is declared again with another return type");
            return;
        }
        if (existing->body && function->body) {
            Error(function->where, "redefinition of '" + function->name + "'");
            return;
        }
        if (function->body) {
            // The definition takes the prototype's place, and its default values.
            existing->definition = function;
            for (size_t i = 0; i < function->parameters.size(); ++i)
                if (!function->parameters[i]->initializer)
                    function->parameters[i]->initializer =
                        std::move(existing->parameters[i]->initializer);
            // The slot is replaced before the body is analysed, so functions_ already holds the
            // definition while the body is checked.
            existing = function;
            AnalyzeFunctionBody(function);
        } else {
            // A repeated prototype is linked to the definition known so far but not added to the
            // overloads, which keep one entry per signature.
            function->definition = existing->body ? existing : existing->definition;
        }
        return;
    }
    // Registered before its body is analysed, so that the function can be found from inside
    // itself; WalkCallTree deals with the recursion.
    overloads.push_back(function);
    if (function->body) AnalyzeFunctionBody(function);
}

void Analysis::AnalyzeFunctionBody(FunctionDecl* function) {
    function_ = FunctionContext{};
    function_.decl = function;
    function_.info = &InfoOf(function);
    function_.return_type = function->return_type.resolved;
    PushScope();
    for (auto& parameter : function->parameters) DeclareVariable(parameter.get());
    if (function->body->kind == StmtKind::kBlock)
        CheckBlock(static_cast<BlockStmt&>(*function->body), false);
    else
        CheckStatement(*function->body);
    PopScope();
    const Type* return_type = function->return_type.resolved;
    // The error type is left out because its cause has already been reported.
    if (return_type && return_type->cls != TypeClass::kVoid &&
        return_type->cls != TypeClass::kError && !AlwaysReturns(*function->body))
        Error(function->where, "'" + function->name + "' : not every path returns a value");
    function_ = FunctionContext{};
}

}  // namespace semantic
}  // namespace hlsl
