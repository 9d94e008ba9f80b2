// Statements: blocks and their scopes, local declarations, conditions (one
// component, made bool), loops (ps_3_0 keeps a for-init variable after its
// loop), switch, break/continue placement, returns and missing returns.
#include <set>

#include "semantic/analysis.h"

namespace hlsl::semantic {

namespace {

bool IsLoop(StmtKind kind) {
    return kind == StmtKind::kFor || kind == StmtKind::kWhile || kind == StmtKind::kDoWhile;
}

}  // namespace

// Tells whether a break inside stmt would leave the loop or switch around it. It looks through
// blocks and ifs without asking whether the break can be reached: `if (false) break;` counts.
// AlwaysReturns and ReachesEnd both depend on it.
bool BreaksOut(const Stmt& stmt) {
    switch (stmt.kind) {
        case StmtKind::kBreak: return true;
        case StmtKind::kBlock:
            for (const StmtPtr& child : static_cast<const BlockStmt&>(stmt).statements)
                if (child && BreaksOut(*child)) return true;
            return false;
        case StmtKind::kIf: {
            const auto& branch = static_cast<const IfStmt&>(stmt);
            return (branch.then_branch && BreaksOut(*branch.then_branch)) ||
                   (branch.else_branch && BreaksOut(*branch.else_branch));
        }
        default: return false;  // loops and switches take their own breaks
    }
}

void Analysis::CheckStatement(Stmt& stmt) {
    // Nested statements are checked by recursion, so this limit bounds the call stack. A statement
    // at the limit is left unchecked together with what it holds.
    if (statement_depth_ >= kMaxStatementDepth) {
        if (statement_depth_ == kMaxStatementDepth)
            Error(stmt.where, "statements nested more than " + std::to_string(kMaxStatementDepth) +
                                  " deep; split the function");
        statement_depth_ = kMaxStatementDepth + 1;
        return;
    }
    ++statement_depth_;
    CheckAttributes(stmt.attributes, IsLoop(stmt.kind));
    switch (stmt.kind) {
        case StmtKind::kBlock: CheckBlock(static_cast<BlockStmt&>(stmt), true); break;
        case StmtKind::kExpr: {
            auto& expression = static_cast<ExprStmt&>(stmt);
            if (!expression.expr) break;
            Check(*expression.expr);
            // Recorded when the call is the whole statement, as in `f();`, and not when it is part
            // of a larger expression. The value is the address of the pointer that owns the call,
            // so that pointer must stay where it is while the map is in use.
            if (expression.expr->kind == ExprKind::kCall)
                statement_calls_[static_cast<const CallExpr*>(expression.expr.get())] =
                    &expression.expr;
            break;
        }
        case StmtKind::kDecl: CheckDeclaration(static_cast<DeclStmt&>(stmt)); break;
        case StmtKind::kIf: {
            auto& branch = static_cast<IfStmt&>(stmt);
            CheckCondition(branch.condition);
            // Each branch gets a scope even without braces, so a declaration standing alone as a
            // branch is not seen after the if or in the other branch.
            for (StmtPtr* part : {&branch.then_branch, &branch.else_branch}) {
                if (!*part) continue;
                PushScope();
                CheckStatement(**part);
                PopScope();
            }
            break;
        }
        case StmtKind::kFor: CheckFor(static_cast<ForStmt&>(stmt)); break;
        case StmtKind::kWhile: {
            auto& loop = static_cast<WhileStmt&>(stmt);
            CheckCondition(loop.condition);
            ++function_.loops;
            // Two counters are needed because a switch takes break but not continue: loops raise
            // both, CheckSwitch raises breakables alone.
            ++function_.breakables;
            PushScope();
            if (loop.body) CheckStatement(*loop.body);
            PopScope();
            --function_.loops;
            --function_.breakables;
            break;
        }
        case StmtKind::kDoWhile: {
            auto& loop = static_cast<DoWhileStmt&>(stmt);
            ++function_.loops;
            ++function_.breakables;
            PushScope();
            if (loop.body) CheckStatement(*loop.body);
            PopScope();
            --function_.loops;
            --function_.breakables;
            // Checked after the body's scope is closed, so the condition cannot name a variable
            // declared in the body.
            CheckCondition(loop.condition);
            break;
        }
        case StmtKind::kSwitch: CheckSwitch(static_cast<SwitchStmt&>(stmt)); break;
        case StmtKind::kBreak:
            if (function_.breakables == 0) Error(stmt.where, "'break' outside a loop or switch");
            break;
        case StmtKind::kContinue:
            // A continue in a switch inside a loop passes here, since loops is above zero;
            // RefuseSwitchJumps reports it later.
            if (function_.loops == 0) Error(stmt.where, "'continue' outside a loop");
            break;
        case StmtKind::kReturn: CheckReturn(static_cast<ReturnStmt&>(stmt)); break;
        case StmtKind::kTypedef: {
            auto& alias = static_cast<TypedefStmt&>(stmt);
            if (alias.decl) DeclareTypedef(alias.decl.get());
            break;
        }
        case StmtKind::kStruct: {
            auto& structure = static_cast<StructStmt&>(stmt);
            if (structure.decl) ResolveStruct(structure.decl);
            break;
        }
        case StmtKind::kDiscard:
            // Discard acts beyond the function's return value, so the function is marked as having
            // effects. There may be no info record to mark.
            if (function_.info) function_.info->has_effects = true;
            break;
        case StmtKind::kEmpty: break;
    }
    --statement_depth_;
}

// With own_scope false, the block's names go into the scope the caller already has open, where
// they clash with names declared there.
void Analysis::CheckBlock(BlockStmt& block, bool own_scope) {
    if (own_scope) PushScope();
    for (StmtPtr& statement : block.statements)
        if (statement) CheckStatement(*statement);
    if (own_scope) PopScope();
}

void Analysis::CheckDeclaration(DeclStmt& decl) {
    if (decl.vars.empty()) return;
    // The declarators share the written modifiers: one check for all.
    const VarDecl& first = *decl.vars.front();
    // Checking the first declarator is enough, and it keeps `const float a, b;` from giving the
    // same modifier error twice.
    CheckModifiers(first.type_syntax, DeclarationPlace::kLocal, first.name);
    for (auto& var : decl.vars) CheckLocal(*var);
}

// DeclareVariable comes last, so until then a lookup of this name finds an outer variable, if
// there is one. A refused string is still declared, with the error type, so later uses of the name
// do not count as undeclared.
void Analysis::CheckLocal(VarDecl& var) {
    CheckInitializer(var);
    if (RefuseString(var, DeclarationPlace::kLocal)) var.type = types_->Error();
    const uint32_t modifiers = var.type_syntax.modifiers;
    // A static local starts at zero; any other constant needs its value now.
    if ((modifiers & kModConst) && !(modifiers & kModStatic) && !var.initializer)
        Error(var.where, "'" + var.name + "' : a const local variable needs an initial value");
    if ((modifiers & kModStatic) && var.initializer && var.type && HasObjects(var.type))
        Error(var.where, "'" + var.name + "' : a static local " + TypeName(var.type) +
                             " cannot be initialized");
    if (modifiers & kModConst) RememberConstant(var);
    DeclareVariable(&var);
}

// Takes a missing condition, as in `for (;;)`, without complaint. The test is on rows times
// columns, so a one-component vector or a 1x1 matrix passes while a float2, with 1 * 2 = 2, is
// refused. An error type returns quietly because its cause has been reported.
void Analysis::CheckCondition(ExprPtr& condition) {
    if (!condition) return;
    const Type* type = Check(*condition);
    if (type->cls == TypeClass::kError) return;
    if (!type->IsNumeric() || type->rows * type->cols != 1) {
        Error(condition->where, "a condition must be a scalar, not '" + TypeName(type) + "'");
        return;
    }
    Coerce(condition, types_->Scalar(ScalarKind::kBool));
}

void Analysis::CheckFor(ForStmt& stmt) {
    PushScope();
    // Marks where the loop's own locals begin, so that KeepAfterLoop does not move variables
    // declared before the loop.
    const size_t first_local = locals_.size();
    // Set just while the initializer is checked: DeclareVariable reads it to warn about a repeated
    // loop variable, and a declaration in the body must not give that warning.
    var_in_for_init_ = true;
    if (stmt.init) CheckStatement(*stmt.init);
    var_in_for_init_ = false;
    CheckCondition(stmt.condition);
    if (stmt.step) Check(*stmt.step);
    ++function_.loops;
    ++function_.breakables;
    // The body has a scope of its own inside the loop's. It is closed before KeepAfterLoop runs,
    // so variables of the body end with the loop and those of the initializer live on.
    PushScope();
    if (stmt.body) CheckStatement(*stmt.body);
    PopScope();
    --function_.loops;
    --function_.breakables;
    KeepAfterLoop(first_local);
}

void Analysis::CheckSwitch(SwitchStmt& stmt) {
    const Type* selector = Check(*stmt.selector);
    // Worked out from the type as written. Coerce below makes the selector an int, but this
    // pointer still names the old type, which CheckSwitchRules needs to refuse a float selector.
    const bool scalar_selector = selector->IsNumeric() && selector->rows * selector->cols == 1;
    if (selector->cls != TypeClass::kError) {
        if (!scalar_selector)
            Error(stmt.selector->where,
                  "a switch needs a scalar selector, not '" + TypeName(selector) + "'");
        else
            Coerce(stmt.selector, types_->Scalar(ScalarKind::kInt));
    }
    std::set<int64_t> seen;
    bool has_default = false;
    ++function_.breakables;
    // One scope serves all the cases, so a variable declared under one label is visible under the
    // next, and declaring it again there is a redefinition.
    PushScope();
    for (SwitchStmt::Case& label : stmt.cases) {
        if (!label.value) {
            if (has_default) Error(label.where, "a switch has one 'default'");
            has_default = true;
        } else if (Check(*label.value)->cls != TypeClass::kError) {
            const std::optional<int64_t> value = EvaluateInteger(*label.value);
            if (!value)
                Error(label.value->where, "a case label must be a constant");
            else if (!seen.insert(*value).second)
                Error(label.value->where, "case " + std::to_string(*value) + " appears twice");
        }
        for (StmtPtr& statement : label.statements)
            if (statement) CheckStatement(*statement);
    }
    PopScope();
    --function_.breakables;
    // Runs once the cases have been checked, when function_.loops counts just the loops around the
    // switch. A selector that is not a scalar has already had its error.
    if (scalar_selector) CheckSwitchRules(stmt, selector);
}

void Analysis::CheckReturn(ReturnStmt& stmt) {
    const Type* expected = function_.return_type;
    // Without a known return type the value is still checked for its own errors, but not compared
    // with anything.
    if (!expected) {
        if (stmt.value) Check(*stmt.value);
        return;
    }
    const std::string name = function_.decl ? function_.decl->name : std::string("function");
    if (!stmt.value) {
        if (expected->cls != TypeClass::kVoid && expected->cls != TypeClass::kError)
            Error(stmt.where, "'" + name + "' must return a '" + TypeName(expected) + "'");
        return;
    }
    const Type* type = Check(*stmt.value);
    if (expected->cls == TypeClass::kVoid) {
        // A void expression is refused here as well: `return g();` in a void function is an error
        // even if g returns void.
        if (type->cls != TypeClass::kError)
            Error(stmt.value->where, "'" + name + "' returns void and cannot return a value");
        return;
    }
    if (type->cls == TypeClass::kVoid) {
        Error(stmt.value->where, "cannot convert 'void' to '" + TypeName(expected) + "'");
        return;
    }
    Coerce(stmt.value, expected);
}

// Tells whether control cannot run off the end of stmt without a return or discard. It answers
// false when in doubt: a condition that EvaluateInteger cannot work out does not count as true.
// Discard counts as a return here, unlike in ReachesEnd.
bool Analysis::AlwaysReturns(const Stmt& stmt) const {
    const auto always_true = [&](const ExprPtr& condition) {
        if (!condition) return true;
        const std::optional<int64_t> value = EvaluateInteger(*condition);
        return value && *value != 0;
    };
    switch (stmt.kind) {
        case StmtKind::kReturn:
        case StmtKind::kDiscard: return true;
        case StmtKind::kBlock:
            for (const StmtPtr& child : static_cast<const BlockStmt&>(stmt).statements)
                if (child && AlwaysReturns(*child)) return true;
            return false;
        case StmtKind::kIf: {
            const auto& branch = static_cast<const IfStmt&>(stmt);
            // When the condition is known to be true the else branch does not matter, so `if
            // (true) return x;` is enough. Otherwise both branches must exist and return.
            if (always_true(branch.condition))
                return branch.then_branch && AlwaysReturns(*branch.then_branch);
            return branch.then_branch && branch.else_branch && AlwaysReturns(*branch.then_branch) &&
                   AlwaysReturns(*branch.else_branch);
        }
        case StmtKind::kFor: {
            const auto& loop = static_cast<const ForStmt&>(stmt);
            // A loop that never ends but by a return.
            return always_true(loop.condition) && loop.body && !BreaksOut(*loop.body);
        }
        case StmtKind::kWhile: {
            const auto& loop = static_cast<const WhileStmt&>(stmt);
            // `while (true) { if (a) return x; }` counts, though the body may not return on a
            // given pass: with no break, the return is the way out. A condition that is not
            // constant gives false even if the body returns, since the body may not run at all.
            return always_true(loop.condition) && loop.body && !BreaksOut(*loop.body);
        }
        case StmtKind::kDoWhile: {
            const auto& loop = static_cast<const DoWhileStmt&>(stmt);
            // The body runs at least once, so a body that returns is enough whatever the
            // condition. The break test must come first: in `if (a) break; return x;` the block
            // counts as returning, yet the break skips the return.
            return loop.body && !BreaksOut(*loop.body) &&
                   (AlwaysReturns(*loop.body) || always_true(loop.condition));
        }
        case StmtKind::kSwitch: {
            const auto& choice = static_cast<const SwitchStmt&>(stmt);
            bool has_default = false;
            for (const SwitchStmt::Case& label : choice.cases) {
                has_default = has_default || !label.value;
                // A break in one case leads past the switch, so it settles the answer for the
                // whole switch, whatever the other cases do.
                for (const StmtPtr& child : label.statements)
                    if (child && BreaksOut(*child)) return false;
            }
            // Without a default, a selector that matches no label passes over all the cases.
            if (!has_default || choice.cases.empty()) return false;
            // Cases fall through, so the last one must return.
            for (const StmtPtr& child : choice.cases.back().statements)
                if (child && AlwaysReturns(*child)) return true;
            return false;
        }
        default: return false;
    }
}

}  // namespace hlsl::semantic
