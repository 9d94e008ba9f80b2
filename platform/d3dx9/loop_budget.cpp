/*
 * Bounds the loop iterations of a shader invocation by editing glslang's tree in place.
 * AddLoopIterationBudget finds the entry point's body, creates a global integer counter with an
 * unused symbol id and sends LoopCounter over the tree. Where StaticTripCount can bound a loop
 * from constants, a lump charge is noted for it; other loops get a counter check in their test.
 * The noted charges are inserted only after the walk, and the zeroing of the counter goes in last,
 * at the front of the entry body.
 */
#include "d3dx9/loop_budget.h"

// NOTE: see hlsl_front_end.cpp; the HLSL parts of glslang's headers need it.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include <glslang/MachineIndependent/SymbolTable.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace stand_in {

namespace {

using glslang::TIntermAggregate;
using glslang::TIntermLoop;
using glslang::TIntermSequence;
using glslang::TIntermTyped;
using glslang::TType;

// HACK: TIntermLoop has no setter for its test; reach the protected member
// through a derived class's member pointer.
struct LoopTestAccess : TIntermLoop {
    // The member pointer named through the derived class still has the type of a TIntermLoop
    // member, so it applies to a plain loop node and no LoopTestAccess object is needed. It
    // returns a reference so that the caller can replace the test.
    static TIntermTyped*& Of(TIntermLoop* loop) { return loop->*(&LoopTestAccess::test); }
};

// Symbol ids must stay unique for SPIR-V generation to tell variables apart.
class LargestSymbolId : public glslang::TIntermTraverser {
public:
    void visitSymbol(glslang::TIntermSymbol* symbol) override {
        largest = std::max(largest, symbol->getId());
    }
    long long largest = 0;
};

// Gives nullopt for a null node, a vector, a non-constant or a type such as bool. A double holds
// 32-bit integers of either sign exactly, so the trip count arithmetic can use one type.
std::optional<double> ScalarConstant(const TIntermTyped* node) {
    const glslang::TIntermConstantUnion* constant = node ? node->getAsConstantUnion() : nullptr;
    if (!constant || !constant->getType().isScalar() || constant->getConstArray().empty()) {
        return std::nullopt;
    }
    const glslang::TConstUnion& value = constant->getConstArray()[0];
    switch (constant->getBasicType()) {
        case glslang::EbtInt: return value.getIConst();
        case glslang::EbtUint: return value.getUConst();
        case glslang::EbtFloat: case glslang::EbtDouble: return value.getDConst();
        default: return std::nullopt;
    }
}

bool IsSymbol(const TIntermNode* node, long long id) {
    const glslang::TIntermSymbol* symbol = node ? node->getAsSymbolNode() : nullptr;
    return symbol && symbol->getId() == id;
}

// Relies on glslang's operator enum listing the assignments as one block, from plain assignment to
// the right shift.
bool IsAssignment(glslang::TOperator op) {
    return op >= glslang::EOpAssign && op <= glslang::EOpRightShiftAssign;
}

bool IsIncrementOrDecrement(glslang::TOperator op) {
    return op == glslang::EOpPostIncrement || op == glslang::EOpPostDecrement ||
           op == glslang::EOpPreIncrement || op == glslang::EOpPreDecrement;
}

// Whether a subtree may write the variable: assigned, stepped, or handed to a
// function whole (it might be an out parameter).
class WritesSymbol : public glslang::TIntermTraverser {
public:
    explicit WritesSymbol(long long id) : id_(id) {}
    bool visitBinary(glslang::TVisit, glslang::TIntermBinary* node) override {
        if (IsAssignment(node->getOp()) && IsSymbol(node->getLeft(), id_)) found = true;
        // False keeps the traverser out of the children, as one write settles the answer.
        return !found;
    }
    bool visitUnary(glslang::TVisit, glslang::TIntermUnary* node) override {
        if (IsIncrementOrDecrement(node->getOp()) && IsSymbol(node->getOperand(), id_)) {
            found = true;
        }
        return !found;
    }
    bool visitAggregate(glslang::TVisit, TIntermAggregate* node) override {
        if (node->getOp() == glslang::EOpFunctionCall) {
            // Only an argument that is the bare variable counts: f(i) may write i, while f(i + 1)
            // passes a value.
            for (TIntermNode* argument : node->getSequence()) found |= IsSymbol(argument, id_);
        }
        return !found;
    }
    bool found = false;

private:
    long long id_;
};

// The constant `i = A` among the statements before the loop in its sequence.
std::optional<double> InitialValue(const TIntermAggregate* sequence, size_t loop_index,
                                   long long id) {
    // Runs backwards so that the assignment statement nearest the loop is met first. Testing
    // before the decrement keeps the unsigned index from wrapping when the loop is the first
    // statement.
    for (size_t i = loop_index; i-- > 0;) {
        TIntermNode* statement = sequence->getSequence()[i];
        if (const TIntermAggregate* declarations = statement->getAsAggregate()) {
            // Declarations with initializers arrive as an aggregate of assignments, so its members
            // are looked at as well.
            for (TIntermNode* declaration : declarations->getSequence()) {
                const glslang::TIntermBinary* assign = declaration->getAsBinaryNode();
                if (assign && assign->getOp() == glslang::EOpAssign &&
                    IsSymbol(assign->getLeft(), id)) {
                    // Returns even when the right side is not constant: nullopt is then the
                    // answer, since an older constant would be out of date.
                    return ScalarConstant(assign->getRight());
                }
            }
        }
        const glslang::TIntermBinary* assign = statement->getAsBinaryNode();
        if (assign && assign->getOp() == glslang::EOpAssign && IsSymbol(assign->getLeft(), id)) {
            return ScalarConstant(assign->getRight());
        }
    }
    return std::nullopt;
}

// The step of `i++`, `i--`, `i += S` or `i -= S`.
std::optional<double> Step(const TIntermTyped* terminal, long long id) {
    if (!terminal) return std::nullopt;
    if (const glslang::TIntermUnary* unary = terminal->getAsUnaryNode()) {
        if (!IsSymbol(unary->getOperand(), id)) return std::nullopt;
        switch (unary->getOp()) {
            case glslang::EOpPostIncrement: case glslang::EOpPreIncrement: return 1.0;
            case glslang::EOpPostDecrement: case glslang::EOpPreDecrement: return -1.0;
            default: return std::nullopt;
        }
    }
    const glslang::TIntermBinary* binary = terminal->getAsBinaryNode();
    if (!binary || !IsSymbol(binary->getLeft(), id)) return std::nullopt;
    const std::optional<double> step = ScalarConstant(binary->getRight());
    if (!step) return std::nullopt;
    if (binary->getOp() == glslang::EOpAddAssign) return *step;
    if (binary->getOp() == glslang::EOpSubAssign) return -*step;
    return std::nullopt;
}

// At most how often `for (i = A; i < B; i += S)` (or <=, >, >=) runs when the
// body never writes i; nullopt when that cannot be told from the tree. Values
// are kept far from where an integer wraps or a float step is lost to rounding.
std::optional<long long> StaticTripCount(const TIntermAggregate* sequence, size_t loop_index,
                                         TIntermLoop* loop) {
    const glslang::TIntermBinary* test = loop->getTest() ? loop->getTest()->getAsBinaryNode()
                                                         : nullptr;
    // A do loop runs its body before the test, so it is not counted here. The index must stand on
    // the left: `i < 10` is recognised, `10 > i` is not.
    if (!loop->testFirst() || !test || !test->getLeft()->getAsSymbolNode()) return std::nullopt;
    const glslang::TIntermSymbol* index = test->getLeft()->getAsSymbolNode();
    // Only local temporaries qualify. A global could be changed inside a called function, and
    // WritesSymbol does not look into callees.
    if (!index->getType().isScalar() || index->getQualifier().storage != glslang::EvqTemporary) {
        return std::nullopt;
    }
    const long long id = index->getId();
    const std::optional<double> first = InitialValue(sequence, loop_index, id);
    const std::optional<double> bound = ScalarConstant(test->getRight());
    const std::optional<double> step = Step(loop->getTerminal(), id);
    // A zero step would never reach the bound and would divide by zero below.
    if (!first || !bound || !step || !std::isfinite(*step) || *step == 0.0) return std::nullopt;
    const double reach = std::max(std::fabs(*first), std::fabs(*bound));
    // With a step of 1 the start and bound may reach 1048576 in size, with 0.5 only 524288. The
    // second limit, 2^30, holds for any step, so large integer steps stay clear of the 32-bit
    // range.
    if (reach > std::fabs(*step) * (1 << 20) || reach > double{1 << 30}) return std::nullopt;

    WritesSymbol writes(id);
    // The body is all that needs searching: by now the test is known to compare the index with a
    // constant, and the terminal to be a single step.
    if (loop->getBody()) loop->getBody()->traverse(&writes);
    if (writes.found) return std::nullopt;

    double span = 0;  // the distance to cover, in steps
    switch (test->getOp()) {
        case glslang::EOpLessThan: case glslang::EOpLessThanEqual:
            // A step away from the bound gives no usable count, so such a loop is left to the
            // counter check.
            if (*step < 0) return std::nullopt;
            span = (*bound - *first) / *step;
            break;
        case glslang::EOpGreaterThan: case glslang::EOpGreaterThanEqual:
            if (*step > 0) return std::nullopt;
            // Both differences are turned round to keep the span positive: `i = 10; i > 0; i -= 2`
            // gives (10 - 0) / 2 = 5.
            span = (*first - *bound) / -*step;
            break;
        default:
            return std::nullopt;
    }
    // One more for <= and >=, and slack for float rounding of the steps.
    const double runs = std::ceil(std::max(0.0, span) * 1.125) + 2;
    // `i = 0; i < 10; i++` has a span of 10, so it is charged ceil(11.25) + 2 = 14. With a step of
    // 1 from 0, a bound of 58252 comes to exactly 65536 and is still accepted; 58253 comes to
    // 65537 and is refused, which sends the loop to the per-iteration check.
    return runs <= kLoopIterationBudget ? std::optional<long long>(static_cast<long long>(runs))
                                        : std::nullopt;
}

// Handles each loop before its children, so nested loops are reached too. A loop is either charged
// in advance or checked at its test, not both, and the two ways spend the same counter.
class LoopCounter : public glslang::TIntermTraverser {
public:
    LoopCounter(glslang::TIntermediate* ast, const glslang::TVariable* counter)
        : ast_(ast), counter_(counter) {}

    bool visitLoop(glslang::TVisit, TIntermLoop* loop) override {
        ++loops;
        const glslang::TSourceLoc& at = loop->getLoc();
        const TType int_type(glslang::EbtInt);
        const TType bool_type(glslang::EbtBool);
        // A charge needs a statement list to stand in. A loop whose parent is not an aggregate
        // gets the check in its test, even if its trip count is constant.
        TIntermAggregate* sequence = getParentNode() ? getParentNode()->getAsAggregate() : nullptr;
        if (sequence) {
            TIntermSequence& statements = sequence->getSequence();
            const size_t index = std::find(statements.begin(), statements.end(), loop) -
                                 statements.begin();
            if (index < statements.size()) {
                if (const auto runs = StaticTripCount(sequence, index, loop)) {
                    // The parent's sequence is being walked: insert after the walk.
                    TIntermTyped* charge = ast_->addBinaryNode(
                        glslang::EOpAddAssign, ast_->addSymbol(*counter_, at),
                        ast_->addConstantUnion(static_cast<int>(*runs), at), at, int_type);
                    // The charge will stand directly before the loop in the same list. For a loop
                    // nested in another one it is therefore paid again on every pass of the outer
                    // loop.
                    charges_.push_back({sequence, loop, charge});
                    return true;
                }
            }
        }
        // Counts evaluations of the test, not runs of the body: a while loop that ends by its own
        // test after 3 runs spends 4. With the increment first and `<=`, the count of 65536 still
        // passes and 65537 stops the loop.
        TIntermTyped* counted = ast_->addUnaryNode(glslang::EOpPreIncrement,
                                                   ast_->addSymbol(*counter_, at), at, int_type);
        TIntermTyped* within = ast_->addBinaryNode(glslang::EOpLessThanEqual, counted,
                                                   ast_->addConstantUnion(kLoopIterationBudget, at),
                                                   at, bool_type);
        // A reference into the loop node, so the assignment below replaces the test in the tree.
        // It is null for `for (;;)`, which then has the budget check as its only test.
        TIntermTyped*& test = LoopTestAccess::Of(loop);
        // The counter first: once the budget is spent the loop's own test is not run.
        test = test ? ast_->addBinaryNode(glslang::EOpLogicalAnd, within, test, at, bool_type)
                    : within;
        return true;
    }

    // Puts each charge of a loop with a known trip count right before the loop.
    void InsertCharges() {
        for (const Charge& charge : charges_) {
            TIntermSequence& statements = charge.sequence->getSequence();
            // The position is searched for again because earlier insertions shift it: with loops
            // at 1 and 2, the charge for the first moves the second to 3.
            statements.insert(std::find(statements.begin(), statements.end(), charge.loop),
                              charge.node);
        }
        charges_.clear();
    }

    int loops = 0;

private:
    struct Charge {
        TIntermAggregate* sequence;
        TIntermNode* loop;
        TIntermTyped* node;
    };

    glslang::TIntermediate* ast_;
    const glslang::TVariable* counter_;
    std::vector<Charge> charges_;
};

// Finds the definition by its mangled name. The function node's children are the parameters and
// then the body, so a node with fewer than two has no body to use. The names are compared through
// c_str() because glslang's pool string and std::string are different types.
TIntermAggregate* EntryPointBody(glslang::TIntermediate* ast) {
    TIntermAggregate* root = ast->getTreeRoot() ? ast->getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return nullptr;
    for (TIntermNode* node : root->getSequence()) {
        TIntermAggregate* function = node->getAsAggregate();
        if (!function || function->getOp() != glslang::EOpFunction ||
            function->getName().c_str() != ast->getEntryPointMangledName() ||
            function->getSequence().size() < 2) {
            continue;
        }
        TIntermAggregate* body = function->getSequence()[1]->getAsAggregate();
        if (body && body->getOp() == glslang::EOpSequence) return body;
    }
    return nullptr;
}

}  // namespace

bool AddLoopIterationBudget(glslang::TIntermediate* ast) {
    TIntermAggregate* entry_body = EntryPointBody(ast);
    if (!entry_body) return false;

    LargestSymbolId ids;
    // Has to cover the whole tree before the counter gets its id, or the counter could share an id
    // with a variable and be merged with it.
    ast->getTreeRoot()->traverse(&ids);
    // Nodes made here live in the pool glslang made current for the program.
    auto* counter = new glslang::TVariable(glslang::NewPoolTString("fxhost_loop_iterations"),
                                           TType(glslang::EbtInt, glslang::EvqGlobal));
    counter->setUniqueId(ids.largest + 1);

    LoopCounter loops(ast, counter);
    ast->getTreeRoot()->traverse(&loops);
    loops.InsertCharges();
    // With no loops nothing refers to the counter, and the tree stays as it was.
    if (loops.loops == 0) return true;

    const glslang::TSourceLoc& at = entry_body->getLoc();
    TIntermTyped* zero = ast->addBinaryNode(glslang::EOpAssign, ast->addSymbol(*counter, at),
                                            ast->addConstantUnion(0, at), at,
                                            TType(glslang::EbtInt));
    // Goes to the very front, so that it runs before any charge or check, including the charge of
    // a loop that opens the body.
    entry_body->getSequence().insert(entry_body->getSequence().begin(), zero);
    return true;
}

}  // namespace stand_in
