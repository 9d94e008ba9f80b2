// Statements to structured ir. break and continue are ir jumps. A `return`
// inside an inlined function is not: GLSL cannot leave a block by label, so
// the return stores the result and, unless nothing of the function follows
// it, sets a "returned" flag that the statements after it test (and leaves
// the loops it is in with break). When one branch of an if always exits, the
// statements after the if move into the other branch instead, which needs no
// flag: the common `if (c) return a; ...; return b;` stays flag-free.
#include <algorithm>
#include <cctype>

#include "lower/lowering_context.h"

namespace hlsl::lower {

namespace {

bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return i == a.size() && !b[i];
}

const Attribute* FindAttribute(const Stmt* stmt, const char* name) {
    for (const Attribute& attribute : stmt->attributes)
        if (SameName(attribute.name, name)) return &attribute;
    return nullptr;
}

}  // namespace

void Lowerer::LowerBody(const Stmt* stmt, ir::Block* block, bool tail) {
    ir::Block* saved = b_.SetBlock(block);
    if (stmt) LowerStatement(stmt, tail);
    b_.SetBlock(saved);
}

void Lowerer::LowerStatements(const std::vector<StmtPtr>& stmts, size_t first, bool tail,
                              bool case_list) {
    // Guarded and moved statements nest one list inside another: bounded like statements.
    if (++nesting_ > kMaxNesting) {
        --nesting_;
        if (first < stmts.size()) Error(stmts[first]->where, "statements nested too deeply");
        return;
    }
    LowerList(stmts, first, tail, case_list);
    --nesting_;
}

void Lowerer::LowerList(const std::vector<StmtPtr>& stmts, size_t first, bool tail,
                        bool case_list) {
    for (size_t i = first; i < stmts.size(); ++i) {
        const Stmt* stmt = stmts[i].get();
        const bool last = i + 1 == stmts.size();
        in_case_list_ = case_list;
        if (!last && !case_list && stmt->kind == StmtKind::kIf && !frames_.back()->is_entry) {
            const auto* branch = static_cast<const IfStmt*>(stmt);
            const bool then_exits = AlwaysExits(branch->then_branch.get());
            const bool else_exits = AlwaysExits(branch->else_branch.get());
            if (then_exits != else_exits) {
                LowerIf(branch, tail, &stmts, i + 1, then_exits);
                return;
            }
        }
        const size_t mark = pending_.size();
        LowerStatement(stmt, tail && last);
        if (AlwaysExits(stmt)) return;  // what follows cannot run
        const ir::ValueId go_on = ResolvePending(mark);
        if (!last && go_on != ir::kNoValue) {
            ir::IfNode* guard = b_.If(go_on);
            ir::Block* saved = b_.SetBlock(&guard->then_block);
            const ObjectRegion region = EnterObjectRegion();
            LowerStatements(stmts, i + 1, tail, case_list);
            MergeObjectWrites(TakeObjectWrites(region), {}, b_.ConstantOf(go_on), stmt->where);
            b_.SetBlock(saved);
            return;
        }
    }
}

void Lowerer::LowerStatement(const Stmt* stmt, bool tail) {
    if (++nesting_ > kMaxNesting) {
        --nesting_;
        Error(stmt->where, "statements nested too deeply");
        return;
    }
    b_.SetWhere(stmt->where);
    switch (stmt->kind) {
        case StmtKind::kBlock:
            LowerStatements(static_cast<const BlockStmt*>(stmt)->statements, 0, tail, false);
            break;
        case StmtKind::kExpr: LowerExpr(static_cast<const ExprStmt*>(stmt)->expr.get()); break;
        case StmtKind::kDecl:
            for (const auto& var : static_cast<const DeclStmt*>(stmt)->vars)
                LowerDeclaration(var.get());
            break;
        case StmtKind::kIf:
            LowerIf(static_cast<const IfStmt*>(stmt), tail, nullptr, 0, false);
            break;
        case StmtKind::kFor:
        case StmtKind::kWhile:
        case StmtKind::kDoWhile: LowerLoop(stmt); break;
        case StmtKind::kSwitch: {
            const ObjectRegion region = EnterObjectRegion();
            LowerSwitch(static_cast<const SwitchStmt*>(stmt), tail);
            LeaveFixedRegion(region, "inside a switch depends on the case that runs");
            break;
        }
        case StmtKind::kBreak: LowerBreak(stmt); break;
        case StmtKind::kContinue: {
            const bool in_loop =
                std::any_of(break_targets_.begin() + break_base_, break_targets_.end(),
                            [](const BreakTarget& t) { return !t.is_switch; });
            if (in_loop)
                b_.Jump(ir::Node::Kind::kContinue);
            else
                Error(stmt->where, "continue outside a loop");
            break;
        }
        case StmtKind::kDiscard:
            b_.Discard(ir::kNoValue);
            program_->may_discard = true;
            break;
        case StmtKind::kReturn: LowerReturn(static_cast<const ReturnStmt*>(stmt), tail); break;
        case StmtKind::kEmpty:
        case StmtKind::kTypedef:
        case StmtKind::kStruct: break;
    }
    --nesting_;
}

void Lowerer::LowerDeclaration(const VarDecl* decl) {
    const Type* type = decl->type;
    if (!type) return;
    if (decl->type_syntax.modifiers & kModStatic) {
        if (!FindBinding(decl)) DeclareStatic(decl);
        return;
    }
    const Type* inner = type;
    while (inner->cls == TypeClass::kArray) inner = inner->element;
    if (inner->cls == TypeClass::kSampler || inner->cls == TypeClass::kTexture) {
        Binding binding;
        binding.kind = Binding::Kind::kObjects;
        binding.type = type;
        binding.objects_born = ++object_births_;
        if (decl->initializer)
            LowerWithObjects(decl->initializer.get(), &binding.objects);
        else
            binding.objects.assign(ObjectCount(type), ObjectRef{});
        Bind(decl, binding);
        return;
    }
    if (inner->cls == TypeClass::kString) return;
    if (decl->initializer && !CheckWhole(type, decl->where)) return;
    // Too large a local starts undefined rather than as thousands of zero stores.
    Binding binding;
    binding.type = type;
    const Expr* initializer = decl->initializer.get();
    RValue value;
    if (ObjectCount(type) > 0) {
        // A struct that holds objects.
        binding.objects_born = ++object_births_;
        binding.objects.assign(ObjectCount(type), ObjectRef{});
        if (initializer && initializer->kind != ExprKind::kInitList)
            value = Convert(LowerWithObjects(initializer, &binding.objects), type);
        else if (initializer)
            binding.objects = ResolveObjects(initializer);
    }
    if (!value.type) value = initializer ? LowerInitializer(initializer, type) : ZeroValue(type);
    const bool written = frames_.back()->facts->Writes(decl);
    if (!written && !LayoutOf(type).has_arrays && !in_case_list_) {
        binding.kind = Binding::Kind::kValue;
        binding.value = value;
    } else {
        binding.kind = Binding::Kind::kVariables;
        binding.variables = NewVariables(decl->name, type);
        StoreWhole(binding.variables, type, value);
    }
    Bind(decl, binding);
}

void Lowerer::LowerIf(const IfStmt* stmt, bool tail, const std::vector<StmtPtr>* rest,
                      size_t rest_first, bool rest_into_else) {
    const ir::ValueId condition = ToBoolScalar(LowerExpr(stmt->condition.get()));
    b_.SetWhere(stmt->where);
    ir::IfNode* node = b_.If(condition);
    node->flatten = FindAttribute(stmt, "flatten") != nullptr;
    const Stmt* then_branch = stmt->then_branch.get();
    const Stmt* else_branch = stmt->else_branch.get();
    // Each branch from the objects as they are before it; the outcomes merge after.
    const ObjectRegion region = EnterObjectRegion();
    const auto merge = [&](const std::vector<ObjectOutcome>& first) {
        MergeObjectWrites(first, TakeObjectWrites(region), b_.ConstantOf(condition),
                          stmt->condition->where);
    };
    if (!rest) {
        LowerBody(then_branch, &node->then_block, tail);
        const std::vector<ObjectOutcome> after_then = TakeObjectWrites(region);
        LowerBody(else_branch, &node->else_block, tail);
        merge(after_then);
        return;
    }
    // One branch always exits: the statements after the if run only after the other one.
    const Stmt* exits = rest_into_else ? then_branch : else_branch;
    const Stmt* continues = rest_into_else ? else_branch : then_branch;
    ir::Block* exit_block = rest_into_else ? &node->then_block : &node->else_block;
    ir::Block* continue_block = rest_into_else ? &node->else_block : &node->then_block;
    LowerBody(exits, exit_block, tail);
    const std::vector<ObjectOutcome> after_exit = TakeObjectWrites(region);
    ir::Block* saved = b_.SetBlock(continue_block);
    const size_t mark = pending_.size();
    if (continues) LowerStatement(continues, false);
    const ir::ValueId go_on = ResolvePending(mark);
    if (go_on != ir::kNoValue) b_.SetBlock(&b_.If(go_on)->then_block);
    LowerStatements(*rest, rest_first, tail, false);
    b_.SetBlock(saved);
    if (rest_into_else) {
        merge(after_exit);
    } else {
        const std::vector<ObjectOutcome> after_continue = TakeObjectWrites(region);
        MergeObjectWrites(after_continue, after_exit, b_.ConstantOf(condition),
                          stmt->condition->where);
    }
}

uint32_t Lowerer::UnrollCount(const Stmt* stmt) {
    const Attribute* unroll = FindAttribute(stmt, "unroll");
    if (!unroll) return 0;
    if (unroll->arguments.empty()) return ~0u;
    int64_t count = 0;
    if (!b_.IsConstantScalarInt(Single(LowerExpr(unroll->arguments[0].get())), &count) ||
        count < 0) {
        Error(unroll->where, "unroll needs a constant count");
        return 0;
    }
    return static_cast<uint32_t>(std::min<int64_t>(count, 0xfffffffe));
}

// An int in an integer register may bound a loop (`i < count`): ps_3_0 loops
// count with those registers. Any other read needs a float register.
void Lowerer::AllowLoopCount(const Expr* condition) {
    if (!condition || condition->kind != ExprKind::kBinary) return;
    const auto* comparison = static_cast<const BinaryExpr*>(condition);
    switch (comparison->op) {
        case BinaryOp::kLess:
        case BinaryOp::kLessEqual:
        case BinaryOp::kGreater:
        case BinaryOp::kGreaterEqual:
        case BinaryOp::kEqual:
        case BinaryOp::kNotEqual: break;
        default: return;
    }
    for (const Expr* side : {comparison->left.get(), comparison->right.get()}) {
        while (side && side->kind == ExprKind::kCast &&
               static_cast<const CastExpr*>(side)->implicit)
            side = static_cast<const CastExpr*>(side)->operand.get();
        if (side && side->kind == ExprKind::kName)
            loop_counts_.insert(static_cast<const NameExpr*>(side));
    }
}

void Lowerer::LowerLoop(const Stmt* stmt) {
    if (stmt->kind == StmtKind::kFor && !FindAttribute(stmt, "loop") &&
        UnrollForObjects(static_cast<const ForStmt*>(stmt)))
        return;
    const Expr* condition = nullptr;
    const Expr* step = nullptr;
    const Stmt* body = nullptr;
    bool test_first = true;
    switch (stmt->kind) {
        case StmtKind::kFor: {
            const auto* loop = static_cast<const ForStmt*>(stmt);
            // ps_3_0 keeps the init's declarations visible after the loop: the
            // bindings made here simply stay.
            if (loop->init) LowerStatement(loop->init.get(), false);
            condition = loop->condition.get();
            step = loop->step.get();
            body = loop->body.get();
            break;
        }
        case StmtKind::kWhile: {
            const auto* loop = static_cast<const WhileStmt*>(stmt);
            condition = loop->condition.get();
            body = loop->body.get();
            break;
        }
        default: {
            const auto* loop = static_cast<const DoWhileStmt*>(stmt);
            condition = loop->condition.get();
            body = loop->body.get();
            test_first = false;
            break;
        }
    }
    b_.SetWhere(stmt->where);
    const uint32_t unroll = UnrollCount(stmt);
    // Windows runs an [unroll(n)] loop n times at most: the copies it unrolls.
    uint32_t runs = kNoVariable;
    if (unroll != 0 && unroll != ~0u) {
        runs = NewVariable("unrolled", {ir::Scalar::kInt, 1}, 0);
        b_.StoreScalar(runs, b_.Int(0));
    }
    ir::LoopNode* loop = b_.Loop();
    loop->unroll = unroll;
    const ObjectRegion region = EnterObjectRegion();
    ++loop_depth_;
    break_targets_.push_back({});
    ir::Block* saved = b_.SetBlock(&loop->body);
    if (runs != kNoVariable) {
        const ir::ValueId done = b_.LoadScalar(runs);
        b_.JumpIf(b_.Binary(ir::Op::kGreaterEqual, done, b_.Int(static_cast<int32_t>(unroll))),
                  ir::Node::Kind::kBreak);
        b_.StoreScalar(runs, b_.Binary(ir::Op::kAdd, done, b_.Int(1)));
    }
    const auto leave_unless = [&](const Expr* test) {
        if (!test) return;
        const ir::ValueId go_on = ToBoolScalar(LowerExpr(test));
        bool constant_true = false;
        if (const ir::ConstantValue* c = b_.ConstantOf(go_on)) constant_true = c->bits[0] != 0;
        if (!constant_true) {
            b_.SetWhere(test->where);
            b_.JumpIf(b_.Not(go_on), ir::Node::Kind::kBreak);
        }
    };
    AllowLoopCount(condition);
    if (test_first) leave_unless(condition);
    const size_t mark = pending_.size();
    if (body) LowerStatement(body, false);
    ResolvePending(mark);
    b_.SetBlock(&loop->continuing);
    if (step) LowerExpr(step);
    if (!test_first) leave_unless(condition);
    b_.SetBlock(saved);
    break_targets_.pop_back();
    --loop_depth_;
    LeaveFixedRegion(region, "inside a loop would change from one pass to the next");
}

void Lowerer::LowerBreak(const Stmt* stmt) {
    if (break_targets_.size() == break_base_) {
        Error(stmt->where, "break outside a loop or switch");
        return;
    }
    const BreakTarget& target = break_targets_.back();
    if (!target.is_switch) {
        b_.Jump(ir::Node::Kind::kBreak);
        return;
    }
    if (target.flag == kNoVariable) return;  // a switch's final break, with nothing after it
    b_.StoreScalar(target.flag, b_.Bool(true));
    pending_.push_back({target.flag, loop_depth_, loop_depth_, false});
}

uint32_t Lowerer::LazyFlag(uint32_t* flag, ir::Block* block, size_t index,
                           const std::string& name) {
    if (*flag != kNoVariable) return *flag;
    *flag = NewVariable(name, {ir::Scalar::kBool, 1}, 0);
    // The flag starts false where the function starts, before anything that sets it.
    ir::Block init;
    ir::Block* saved = b_.SetBlock(&init);
    b_.StoreScalar(*flag, b_.Bool(false));
    b_.SetBlock(saved);
    const size_t at = std::min(index, block->size());
    block->insert(block->begin() + static_cast<std::ptrdiff_t>(at), std::move(init.front()));
    ShiftCallTemplates(block, at);
    return *flag;
}

void Lowerer::LowerReturn(const ReturnStmt* stmt, bool tail) {
    Frame& frame = *frames_.back();
    RValue value;
    const bool has_value =
        stmt->value && frame.return_type && frame.return_type->cls != TypeClass::kVoid;
    ObjectList objects;
    if (stmt->value) value = LowerWithObjects(stmt->value.get(), &objects);
    if (has_value && !frame.result_objects.empty())
        SetObjects(&frame.result_objects, frame.result_born, 0, objects, stmt->where);
    if (has_value) value = Convert(value, frame.return_type);
    b_.SetWhere(stmt->where);
    if (frame.is_entry) {
        WriteEntryOutputs(has_value ? &value : nullptr);
        if (!tail) b_.Jump(ir::Node::Kind::kReturn);
        return;
    }
    if (has_value) {
        if (frame.value_result && tail && b_.block() == frame.body_block &&
            frame.result_variables.empty()) {
            frame.result = value;
        } else {
            if (frame.result_variables.empty())
                frame.result_variables = NewVariables("result", frame.return_type);
            StoreWhole(frame.result_variables, frame.return_type, value);
        }
    }
    if (tail) return;
    const uint32_t flag =
        LazyFlag(&frame.returned_flag, frame.body_block, frame.start_index, "returned");
    b_.StoreScalar(flag, b_.Bool(true));
    const bool in_loop = loop_depth_ > frame.base_loop_depth;
    if (in_loop) b_.Jump(ir::Node::Kind::kBreak);
    pending_.push_back({flag, loop_depth_, frame.base_loop_depth, in_loop});
}

ir::ValueId Lowerer::ResolvePending(size_t mark) {
    if (pending_.size() <= mark) return ir::kNoValue;
    // One entry per flag, as it stands at the current depth.
    std::vector<PendingExit> resolved;
    for (size_t i = mark; i < pending_.size(); ++i) {
        const PendingExit exit = pending_[i];
        bool guard = false;
        if (exit.depth > loop_depth_) {
            guard = loop_depth_ == exit.owner_depth;  // out of the loops: test the flag
        } else {
            guard = !exit.broke_out;
        }
        auto same = std::find_if(resolved.begin(), resolved.end(),
                                 [&](const PendingExit& r) { return r.flag == exit.flag; });
        if (same == resolved.end()) {
            resolved.push_back({exit.flag, loop_depth_, exit.owner_depth, !guard});
            same = resolved.end() - 1;
        } else if (guard) {
            same->broke_out = false;
        }
        if (exit.depth > loop_depth_ && !guard) same->depth = exit.depth;  // needs a break here
    }
    ir::ValueId any = ir::kNoValue;
    for (PendingExit& exit : resolved) {
        if (exit.depth > loop_depth_) {
            // Still inside loops of the function or switch: leave this one too.
            b_.JumpIf(b_.LoadScalar(exit.flag), ir::Node::Kind::kBreak);
            exit.depth = loop_depth_;
            exit.broke_out = true;
            continue;
        }
        if (exit.broke_out) continue;
        const ir::ValueId set = b_.LoadScalar(exit.flag);
        any = any == ir::kNoValue ? set : b_.Binary(ir::Op::kLogicalOr, any, set);
    }
    pending_.resize(mark);
    pending_.insert(pending_.end(), resolved.begin(), resolved.end());
    return any == ir::kNoValue ? ir::kNoValue : b_.Not(any);
}

}  // namespace hlsl::lower
