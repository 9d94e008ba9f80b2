// A loop that indexes samplers or textures by its counter: ps_3_0 has no
// sampler arrays at run time, so Windows unrolls the loop, each pass with its
// counter a constant, and refuses the index when it cannot. Lowering does the
// same for `for (init; test; step)` loops whose counter starts, is tested and
// steps by constants, which only the step changes, and which neither break nor
// continue; other loops lower as loops, and such an index is refused there.
#include <unordered_map>

#include "lower/lowering_context.h"
#include "lower/syntax_walker.h"

namespace hlsl::lower {

namespace {

constexpr uint32_t kUnrollLimit = 1024;  // as far as Windows unrolls

bool IsObjectArray(const Type* type) {
    if (!type || type->cls != TypeClass::kArray) return false;
    while (type->cls == TypeClass::kArray) type = type->element;
    return type->cls == TypeClass::kSampler || type->cls == TypeClass::kTexture;
}

bool Mentions(const Expr* expr, const VarDecl* decl);

class MentionScan : public SyntaxWalker {
public:
    explicit MentionScan(const VarDecl* decl) : decl_(decl) {}
    bool found = false;

private:
    void OnExpression(const Expr* expr) override {
        found = found || (expr->kind == ExprKind::kName &&
                          static_cast<const NameExpr*>(expr)->decl == decl_);
    }
    const VarDecl* decl_;
};

bool Mentions(const Expr* expr, const VarDecl* decl) {
    MentionScan scan(decl);
    scan.Expression(expr);
    return scan.found;
}

// Whether a body indexes an array of objects by anything but a literal, itself
// or in a function it calls.
class ObjectIndexScan : public SyntaxWalker {
public:
    explicit ObjectIndexScan(std::unordered_map<const FunctionDecl*, bool>* known)
        : known_(known) {}
    bool found = false;

    bool Function(const FunctionDecl* function) {
        if (function && !function->body && function->definition) function = function->definition;
        if (!function || !function->body) return false;
        const auto [at, added] = known_->try_emplace(function, false);
        if (!added) return at->second;  // known, or being scanned (recursion is refused elsewhere)
        ObjectIndexScan inner(known_);
        inner.Statement(function->body.get());
        (*known_)[function] = inner.found;
        return inner.found;
    }

private:
    void OnExpression(const Expr* expr) override {
        if (found) return;
        if (expr->kind == ExprKind::kIndex) {
            const auto* index = static_cast<const IndexExpr*>(expr);
            found = IsObjectArray(index->object->type) && index->index->kind != ExprKind::kLiteral;
        } else if (expr->kind == ExprKind::kCall) {
            const auto* call = static_cast<const CallExpr*>(expr);
            found = call->target == CallExpr::Target::kFunction && Function(call->function);
        }
    }
    std::unordered_map<const FunctionDecl*, bool>* known_;
};

// Whether `counter` indexes objects in the loop: directly, or as an argument of
// a call that indexes them by its own parameters.
class CounterIndexScan : public SyntaxWalker {
public:
    CounterIndexScan(const VarDecl* counter, ObjectIndexScan* functions)
        : counter_(counter), functions_(functions) {}
    bool found = false;

private:
    void OnExpression(const Expr* expr) override {
        if (found) return;
        if (expr->kind == ExprKind::kIndex) {
            const auto* index = static_cast<const IndexExpr*>(expr);
            found = IsObjectArray(index->object->type) && Mentions(index->index.get(), counter_);
        } else if (expr->kind == ExprKind::kCall) {
            const auto* call = static_cast<const CallExpr*>(expr);
            if (call->target != CallExpr::Target::kFunction) return;
            bool passes = false;
            for (const ExprPtr& argument : call->arguments)
                passes = passes || Mentions(argument.get(), counter_);
            found = passes && functions_->Function(call->function);
        }
    }
    const VarDecl* counter_;
    ObjectIndexScan* functions_;
};

// Whether the loop body breaks or continues the loop itself.
bool JumpsOut(const Stmt* stmt, bool in_switch) {
    if (!stmt) return false;
    switch (stmt->kind) {
        case StmtKind::kBreak: return !in_switch;
        case StmtKind::kContinue: return true;
        case StmtKind::kBlock:
            for (const StmtPtr& s : static_cast<const BlockStmt*>(stmt)->statements)
                if (JumpsOut(s.get(), in_switch)) return true;
            return false;
        case StmtKind::kIf: {
            const auto* s = static_cast<const IfStmt*>(stmt);
            return JumpsOut(s->then_branch.get(), in_switch) ||
                   JumpsOut(s->else_branch.get(), in_switch);
        }
        case StmtKind::kSwitch:
            for (const SwitchStmt::Case& c : static_cast<const SwitchStmt*>(stmt)->cases)
                for (const StmtPtr& s : c.statements)
                    if (JumpsOut(s.get(), true)) return true;
            return false;
        default: return false;  // a loop inside owns its jumps
    }
}

// The counter a for statement starts: `int i = e` or `i = e`.
const VarDecl* CounterOf(const ForStmt* loop, const Expr** start) {
    const Stmt* init = loop->init.get();
    if (init && init->kind == StmtKind::kDecl) {
        const auto& vars = static_cast<const DeclStmt*>(init)->vars;
        if (vars.size() != 1 || !vars[0]->initializer) return nullptr;
        *start = vars[0]->initializer.get();
        return vars[0].get();
    }
    if (init && init->kind == StmtKind::kExpr) {
        const Expr* expr = static_cast<const ExprStmt*>(init)->expr.get();
        if (expr->kind != ExprKind::kBinary) return nullptr;
        const auto* assign = static_cast<const BinaryExpr*>(expr);
        if (assign->op != BinaryOp::kAssign || assign->left->kind != ExprKind::kName)
            return nullptr;
        *start = assign->right.get();
        return static_cast<const NameExpr*>(assign->left.get())->decl;
    }
    return nullptr;
}

}  // namespace

bool Lowerer::CounterIndexesObjects(const ForStmt* loop, const VarDecl* counter) {
    ObjectIndexScan functions(&indexing_functions_);
    CounterIndexScan scan(counter, &functions);
    scan.Statement(loop->body.get());
    return scan.found;
}

bool Lowerer::NextCount(const ForStmt* loop, const VarDecl* counter, RValue* value) {
    const Expr* step = loop->step.get();
    const Expr* amount = nullptr;
    bool down = false;
    if (step->kind == ExprKind::kUnary) {
        const auto* unary = static_cast<const UnaryExpr*>(step);
        if (RootDecl(unary->operand.get()) != counter || unary->operand->kind != ExprKind::kName)
            return false;
        if (unary->op == UnaryOp::kPreDec || unary->op == UnaryOp::kPostDec)
            down = true;
        else if (unary->op != UnaryOp::kPreInc && unary->op != UnaryOp::kPostInc)
            return false;
    } else if (step->kind == ExprKind::kBinary) {
        const auto* binary = static_cast<const BinaryExpr*>(step);
        if (binary->left->kind != ExprKind::kName || RootDecl(binary->left.get()) != counter ||
            (binary->op != BinaryOp::kAddAssign && binary->op != BinaryOp::kSubAssign) ||
            Mentions(binary->right.get(), counter))
            return false;
        amount = binary->right.get();
        down = binary->op == BinaryOp::kSubAssign;
    } else {
        return false;
    }
    const RValue by = amount
                          ? Convert(LowerExpr(amount), counter->type)
                          : Convert(Scalar(ScalarType(ScalarKind::kInt), b_.Int(1)), counter->type);
    const ir::ValueId next =
        b_.Binary(down ? ir::Op::kSub : ir::Op::kAdd, Single(*value), Single(by));
    if (!b_.IsConstant(next)) return false;
    *value = Scalar(counter->type, next);
    return true;
}

bool Lowerer::UnrollForObjects(const ForStmt* loop) {
    const Expr* start = nullptr;
    const VarDecl* counter = CounterOf(loop, &start);
    if (!counter || !counter->type || counter->type->cls != TypeClass::kScalar ||
        !loop->condition || !loop->step || !CounterIndexesObjects(loop, counter))
        return false;
    if (JumpsOut(loop->body.get(), false) || FactsOfStatement(loop->body.get()).Writes(counter))
        return false;
    // The passes first, all constant, before any is lowered.
    Binding* known_binding = FindBinding(counter);
    const Binding before = known_binding ? *known_binding : Binding{};
    Binding constant;
    constant.kind = Binding::Kind::kValue;
    constant.type = counter->type;
    std::vector<RValue> counts;
    RValue value = Convert(LowerExpr(start), counter->type);
    bool ended = false;
    while (b_.IsConstant(Single(value))) {
        constant.value = value;
        Bind(counter, constant);
        const ir::ConstantValue* test =
            b_.ConstantOf(ToBoolScalar(LowerExpr(loop->condition.get())));
        if (!test) break;
        if (!test->bits[0]) {
            ended = true;
            break;
        }
        if (counts.size() == kUnrollLimit) {
            Error(loop->where,
                  "unable to unroll the loop, which indexes samplers or textures by its counter: "
                  "it runs 1024 times or more");
            return true;
        }
        counts.push_back(value);
        if (!NextCount(loop, counter, &value)) break;
    }
    if (!ended) {
        if (known_binding) Bind(counter, before);
        return false;
    }
    // Each pass in turn; a pass after one that may have returned runs only if it did not.
    ir::Block* saved = b_.block();
    std::vector<ObjectRegion> guards;
    std::vector<ir::ValueId> guard_tests;
    for (const RValue& count : counts) {
        constant.value = count;
        Bind(counter, constant);
        const size_t mark = pending_.size();
        LowerStatement(loop->body.get(), false);
        const ir::ValueId go_on = ResolvePending(mark);
        if (go_on == ir::kNoValue) continue;
        b_.SetBlock(&b_.If(go_on)->then_block);
        guards.push_back(EnterObjectRegion());
        guard_tests.push_back(go_on);
    }
    for (size_t i = guards.size(); i-- > 0;)
        MergeObjectWrites(TakeObjectWrites(guards[i]), {}, b_.ConstantOf(guard_tests[i]),
                          loop->where);
    b_.SetBlock(saved);
    // The counter stays visible after the loop, as it ends.
    Binding after = before;
    if (before.kind != Binding::Kind::kVariables) {
        after.kind = Binding::Kind::kVariables;
        after.type = counter->type;
        after.variables = NewVariables(counter->name, counter->type);
    }
    Bind(counter, after);
    StoreWhole(after.variables, counter->type, value);
    return true;
}

}  // namespace hlsl::lower
