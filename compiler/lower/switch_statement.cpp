// switch without an ir switch. When every case ends in break (or another exit)
// and breaks nowhere else, the switch is an if-else chain. Otherwise the
// matching case's position is computed first and each case runs while that
// position is at or before it and no break has happened, which keeps
// fallthrough; break then sets a flag, as returns of inlined functions do.
#include <algorithm>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

struct CaseGroup {
    std::vector<const Expr*> labels;
    bool is_default = false;
    const std::vector<StmtPtr>* statements = nullptr;
};

std::vector<CaseGroup> GroupCases(const SwitchStmt* stmt) {
    std::vector<CaseGroup> groups;
    CaseGroup current;
    for (const SwitchStmt::Case& c : stmt->cases) {
        if (c.value)
            current.labels.push_back(c.value.get());
        else
            current.is_default = true;
        if (c.statements.empty()) continue;  // falls into the next label's statements
        current.statements = &c.statements;
        groups.push_back(std::move(current));
        current = CaseGroup{};
    }
    if (!current.labels.empty() || current.is_default) groups.push_back(std::move(current));
    return groups;
}

// No fallthrough and no break but a final one.
bool IsClean(const std::vector<CaseGroup>& groups) {
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].statements) continue;  // empty labels at the end
        const auto& statements = *groups[g].statements;
        const bool last = g + 1 == groups.size();
        const Stmt* final_statement = statements.back().get();
        const bool ends_in_break = final_statement->kind == StmtKind::kBreak;
        if (!last && !ends_in_break && !AlwaysExits(final_statement)) return false;
        const size_t inner = ends_in_break ? statements.size() - 1 : statements.size();
        for (size_t i = 0; i < inner; ++i)
            if (HasOwnBreak(statements[i].get())) return false;
    }
    return true;
}

}  // namespace

void Lowerer::LowerSwitch(const SwitchStmt* stmt, bool tail) {
    const ir::ValueId selector = Single(LowerExpr(stmt->selector.get()));
    b_.SetWhere(stmt->where);
    const std::vector<CaseGroup> groups = GroupCases(stmt);
    const auto matches = [&](const CaseGroup& group) {
        ir::ValueId any = ir::kNoValue;
        for (const Expr* label : group.labels) {
            const ir::ValueId value =
                b_.Convert(Single(LowerExpr(label)), b_.TypeOf(selector).scalar);
            const ir::ValueId equal = b_.Binary(ir::Op::kEqual, selector, value);
            any = any == ir::kNoValue ? equal : b_.Binary(ir::Op::kLogicalOr, any, equal);
        }
        return any == ir::kNoValue ? b_.Bool(false) : any;
    };
    ir::Block* saved = b_.block();

    if (IsClean(groups)) {
        break_targets_.push_back({true, kNoVariable});
        const CaseGroup* fallback = nullptr;
        for (const CaseGroup& group : groups) {
            if (group.is_default) {
                fallback = &group;
                continue;
            }
            ir::IfNode* node = b_.If(matches(group));
            if (group.statements) {
                b_.SetBlock(&node->then_block);
                LowerStatements(*group.statements, 0, tail, true);
            }
            b_.SetBlock(&node->else_block);
        }
        if (fallback && fallback->statements) LowerStatements(*fallback->statements, 0, tail, true);
        b_.SetBlock(saved);
        break_targets_.pop_back();
        return;
    }

    const uint32_t broke = NewVariable("broke", {ir::Scalar::kBool, 1}, 0);
    b_.StoreScalar(broke, b_.Bool(false));
    // The position of the group the selector enters at; past the end when none.
    int32_t none = static_cast<int32_t>(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].is_default) none = static_cast<int32_t>(g);
    ir::ValueId entry = b_.Int(none);
    for (size_t g = groups.size(); g-- > 0;)
        if (!groups[g].labels.empty())
            entry = b_.Select(matches(groups[g]), b_.Int(static_cast<int32_t>(g)), entry);
    break_targets_.push_back({true, broke});
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].statements) continue;
        const size_t mark = pending_.size();
        ir::IfNode* node =
            b_.If(b_.Binary(ir::Op::kLessEqual, entry, b_.Int(static_cast<int32_t>(g))));
        ir::Block* outer = b_.SetBlock(&node->then_block);
        LowerStatements(*groups[g].statements, 0, false, true);
        b_.SetBlock(outer);
        const ir::ValueId go_on = ResolvePending(mark);
        if (go_on != ir::kNoValue) b_.SetBlock(&b_.If(go_on)->then_block);
    }
    b_.SetBlock(saved);
    break_targets_.pop_back();
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const PendingExit& e) { return e.flag == broke; }),
                   pending_.end());
}

}  // namespace hlsl::lower
