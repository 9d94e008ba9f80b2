// The switch statement as the Windows compiler takes it for ps_3_0, where a
// switch becomes a chain of ifs: an integer selector; no fall-through out
// of a case that holds statements (discard does not end a case); no case
// label without statements at the end; no continue that would leave the
// switch; and, in a switch inside a loop, no return or continue anywhere in
// the cases.
#include "semantic/analysis.h"

namespace hlsl::semantic {

// Tells whether control can go on to the statement after stmt; CheckSwitchRules uses it to find
// cases that fall through. This is not the opposite of AlwaysReturns: break and continue also stop
// the flow here, and discard does not.
bool Analysis::ReachesEnd(const Stmt& stmt) const {
    // Gives three answers: true, false, or nothing when the value is not known before the shader
    // runs. A missing condition, as in `for (;;)`, is true.
    const auto constant = [&](const ExprPtr& condition) -> std::optional<bool> {
        if (!condition) return true;
        const std::optional<int64_t> value = EvaluateInteger(*condition);
        if (!value) return std::nullopt;
        return *value != 0;
    };
    switch (stmt.kind) {
        case StmtKind::kBreak:
        case StmtKind::kContinue:
        case StmtKind::kReturn: return false;
        case StmtKind::kBlock:
            for (const StmtPtr& child : static_cast<const BlockStmt&>(stmt).statements)
                if (child && !ReachesEnd(*child)) return false;
            return true;
        case StmtKind::kIf: {
            // A constant condition leaves only its taken branch.
            const auto& branch = static_cast<const IfStmt&>(stmt);
            // A missing branch lets control through, so `if (a) break;` reaches the end when a is
            // unknown.
            const auto reaches = [&](const StmtPtr& part) { return !part || ReachesEnd(*part); };
            const std::optional<bool> taken = constant(branch.condition);
            // `if (true) break;` does not reach the end although it has no else, because the
            // branch not taken is ignored.
            if (taken) return reaches(*taken ? branch.then_branch : branch.else_branch);
            return reaches(branch.then_branch) || reaches(branch.else_branch);
        }
        case StmtKind::kFor: {
            const auto& loop = static_cast<const ForStmt&>(stmt);
            // An unknown condition compares unequal to true, so the loop is taken as one that may
            // finish. Just a condition known to be true, with a body that holds no break of its
            // own, blocks the way.
            return constant(loop.condition) != true || !loop.body || BreaksOut(*loop.body);
        }
        case StmtKind::kWhile: {
            const auto& loop = static_cast<const WhileStmt&>(stmt);
            return constant(loop.condition) != true || !loop.body || BreaksOut(*loop.body);
        }
        case StmtKind::kDoWhile: {
            const auto& loop = static_cast<const DoWhileStmt&>(stmt);
            // The body runs before the condition is tested, so `do { return x; } while (false);`
            // does not reach the end, while a while loop with a false condition does.
            return !loop.body || BreaksOut(*loop.body) ||
                   (ReachesEnd(*loop.body) && constant(loop.condition) != true);
        }
        case StmtKind::kSwitch: {
            const auto& choice = static_cast<const SwitchStmt&>(stmt);
            bool has_default = false;
            for (const SwitchStmt::Case& label : choice.cases) {
                has_default = has_default || !label.value;
                for (const StmtPtr& child : label.statements)
                    if (child && BreaksOut(*child)) return true;
            }
            // With no default, an unmatched selector goes past the switch. With a default and no
            // break the answer is no, which relies on the nested switch having its own cases
            // checked for running off their ends.
            return !has_default;
        }
        default: return true;  // discard too: the pixel runs on to the end
    }
}

// Walks the statements of one case for jumps ps_3_0 cannot take. in_loop says that the switch
// itself stands in a loop and stays the same throughout the walk; in_inner_loop becomes true once
// the walk enters a loop inside the case.
void Analysis::RefuseSwitchJumps(const Stmt& stmt, bool in_loop, bool in_inner_loop) {
    switch (stmt.kind) {
        case StmtKind::kContinue:
            // Outside every loop the general check refuses it already.
            if (!in_loop) return;
            // Here the switch is in a loop. A continue directly in the case would have to leave
            // the switch; one in a loop inside the case belongs to that loop but is refused too,
            // with its own message.
            Error(stmt.where,
                  in_inner_loop ? "'continue' in a switch inside a loop is not supported by ps_3_0"
                                : "'continue' cannot leave a switch");
            return;
        case StmtKind::kReturn:
            // A return in a switch outside every loop is allowed, and CheckSwitchRules accepts it
            // as the end of a case.
            if (in_loop)
                Error(stmt.where,
                      "'return' from a switch inside a loop is not supported by ps_3_0");
            return;
        case StmtKind::kBlock:
            for (const StmtPtr& child : static_cast<const BlockStmt&>(stmt).statements)
                if (child) RefuseSwitchJumps(*child, in_loop, in_inner_loop);
            return;
        case StmtKind::kIf: {
            const auto& branch = static_cast<const IfStmt&>(stmt);
            for (const StmtPtr* part : {&branch.then_branch, &branch.else_branch})
                if (*part) RefuseSwitchJumps(**part, in_loop, in_inner_loop);
            return;
        }
        case StmtKind::kFor:
        case StmtKind::kWhile:
        case StmtKind::kDoWhile: {
            // The three loop classes each hold their own body, so the cast must match the kind.
            const Stmt* body =
                stmt.kind == StmtKind::kFor     ? static_cast<const ForStmt&>(stmt).body.get()
                : stmt.kind == StmtKind::kWhile ? static_cast<const WhileStmt&>(stmt).body.get()
                                                : static_cast<const DoWhileStmt&>(stmt).body.get();
            // in_loop is passed on unchanged: with the switch outside a loop, `for (...) {
            // continue; }` in a case stays legal.
            if (body) RefuseSwitchJumps(*body, in_loop, true);
            return;
        }
        default: return;  // a nested switch checks its own cases
    }
}

// selector is the type before CheckSwitch converted the expression to int; the type of
// stmt.selector itself could no longer show a float.
void Analysis::CheckSwitchRules(const SwitchStmt& stmt, const Type* selector) {
    if (selector->IsNumeric() &&
        (selector->scalar == ScalarKind::kFloat || selector->scalar == ScalarKind::kHalf ||
         selector->scalar == ScalarKind::kDouble))
        Error(stmt.selector->where,
              "a switch selector must be an integer at ps_3_0, not '" + TypeName(selector) + "'");
    const bool in_loop = function_.loops > 0;
    for (size_t i = 0; i < stmt.cases.size(); ++i) {
        const SwitchStmt::Case& label = stmt.cases[i];
        for (const StmtPtr& child : label.statements)
            if (child) RefuseSwitchJumps(*child, in_loop, false);
        const bool last = i + 1 == stmt.cases.size();
        // In `case 0: case 1: x = 1; break;` the first label is empty and shares the statements of
        // the second. An empty last label has nothing to share, so it is refused.
        if (label.statements.empty()) {
            if (last) Error(label.where, "the last case of a switch needs a statement");
            continue;
        }
        bool reaches_end = true;
        // One statement that stops the flow is enough, wherever it stands. `x = 1; break;` passes
        // at its second statement; `x = 1;` alone leaves reaches_end true and is reported.
        for (const StmtPtr& child : label.statements)
            if (child && !ReachesEnd(*child)) {
                reaches_end = false;
                break;
            }
        if (reaches_end) Error(label.where, "a case with statements must end in break or return");
    }
}

}  // namespace hlsl::semantic
