/*
 * Matches a loop against one counting shape and then plays the counter forward to count its trips.
 * CountedTrips first reads the exit test in the body, which names the counter variable, the bound
 * and the comparison. The later searches need that variable: the step is looked up in the
 * continuing block and the start in the nodes before the loop. A part that does not fit ends the
 * match with 0.
 */
#include "emit/loop_trips.h"

namespace hlsl::glsl {

namespace {

using ir::Node;
using ir::Op;


// Looks at the block's own nodes, not inside nested ifs or loops. A condition computed outside the
// loop body therefore gives nullptr, and the loop goes uncounted.
const ir::Instruction* Definition(const ir::Block& block, ir::ValueId value) {
    for (const Node& node : block)
        if (node.kind == Node::Kind::kInstruction && node.instruction.result == value)
            return &node.instruction;
    return nullptr;
}

struct Counter {
    const std::vector<const ir::ConstantValue*>& constants;

    // Widens to 64 bits by the constant's own kind, so that one comparison serves both: the bits
    // 0xFFFFFFFF become -1 as an int but 4294967295 as a uint. Float, bool and vector constants
    // are refused.
    bool Constant(ir::ValueId value, int64_t* out) const {
        const ir::ConstantValue* constant = value < constants.size() ? constants[value] : nullptr;
        if (!constant || constant->type.width != 1) return false;
        if (constant->type.scalar == ir::Scalar::kInt)
            *out = static_cast<int32_t>(constant->bits[0]);
        else if (constant->type.scalar == ir::Scalar::kUint)
            *out = constant->bits[0];
        else
            return false;
        return true;
    }
    // A whole scalar load of `variable` (not an array element).
    static bool Loads(const ir::Instruction* instruction, uint32_t* variable) {
        if (!instruction || instruction->op != Op::kLoad || !instruction->operands.empty())
            return false;
        *variable = instruction->variable;
        return true;
    }
};

// The default stands for kNotEqual, so callers must pass the op through IsComparison first.
bool Compare(Op op, int64_t a, int64_t b) {
    switch (op) {
        case Op::kLess: return a < b;
        case Op::kLessEqual: return a <= b;
        case Op::kGreater: return a > b;
        case Op::kGreaterEqual: return a >= b;
        case Op::kEqual: return a == b;
        default: return a != b;
    }
}

bool IsComparison(Op op) {
    return op == Op::kLess || op == Op::kLessEqual || op == Op::kGreater ||
           op == Op::kGreaterEqual || op == Op::kEqual || op == Op::kNotEqual;
}

bool HasBreak(const ir::Block& block) {
    for (const Node& node : block)
        if (node.kind == Node::Kind::kBreak) return true;
    return false;
}

}  // namespace

uint32_t CountedTrips(const ir::Block& outer, size_t loop_at,
                      const std::vector<const ir::ConstantValue*>& constants) {
    if (loop_at >= outer.size() || outer[loop_at].kind != Node::Kind::kLoop) return 0;
    const ir::LoopNode& loop = *outer[loop_at].loop;
    const Counter counter{constants};

    // The exit test: the body's first statement, `if (!(v OP k)) break;` or `if (v OP k) break;`.
    const Node* test = nullptr;
    // Instructions may come before the test, since they compute its condition. A first other node
    // that is not an if means the loop has no leading exit test.
    for (const Node& node : loop.body) {
        if (node.kind == Node::Kind::kInstruction) continue;
        if (node.kind == Node::Kind::kIf) test = &node;
        break;
    }
    if (!test) return 0;
    const ir::IfNode& branch = *test->if_node;
    // A break in the else branch counts when the then branch is empty; the loop then exits when
    // the condition is false.
    bool exits_when_true = HasBreak(branch.then_block);
    if (!exits_when_true && !(branch.then_block.empty() && HasBreak(branch.else_block))) return 0;
    const ir::Instruction* comparison = Definition(loop.body, branch.condition);
    // A negation is folded into the flag: `if (!(i < 10)) break` becomes the comparison `i < 10`
    // with an exit when it is false.
    if (comparison && comparison->op == Op::kLogicalNot && comparison->operands.size() == 1) {
        exits_when_true = !exits_when_true;
        comparison = Definition(loop.body, comparison->operands[0]);
    }
    if (!comparison || !IsComparison(comparison->op) || comparison->operands.size() != 2) return 0;
    uint32_t variable = 0;
    int64_t bound = 0;
    // For a test written as `10 > i` the operand order is remembered, because Compare must later
    // get the bound on the left.
    bool counter_first = true;
    if (Counter::Loads(Definition(loop.body, comparison->operands[0]), &variable) &&
        counter.Constant(comparison->operands[1], &bound)) {
    } else if (Counter::Loads(Definition(loop.body, comparison->operands[1]), &variable) &&
               counter.Constant(comparison->operands[0], &bound)) {
        counter_first = false;
    } else {
        return 0;
    }

    // The step: the continuing block's one store of the counter, `v = v + c`; the body writes
    // it nowhere at its top level. A write nested deeper, or a uint that wraps, is not seen:
    // the count only chooses how the loop is written, never what it does.
    int64_t step = 0;
    bool stepped = false;
    for (const Node& node : loop.continuing) {
        if (node.kind != Node::Kind::kStore || node.store.variable != variable) continue;
        const ir::Instruction* add = Definition(loop.continuing, node.store.value);
        uint32_t loaded = 0;
        // A second store of the counter, or a sum with the constant on the left, is not matched.
        if (stepped || !add || (add->op != Op::kAdd && add->op != Op::kSub) ||
            add->operands.size() != 2 ||
            !Counter::Loads(Definition(loop.continuing, add->operands[0]), &loaded) ||
            loaded != variable || !counter.Constant(add->operands[1], &step))
            return 0;
        if (add->op == Op::kSub) step = -step;
        stepped = true;
    }
    for (const Node& node : loop.body)
        if (node.kind == Node::Kind::kStore && node.store.variable == variable) return 0;
    // A zero step would never move the counter, so it is not counted.
    if (!stepped || step == 0) return 0;

    // The start: the last store of the counter before the loop.
    int64_t value = 0;
    bool started = false;
    // Walking backwards makes the first store met the last one to run before the loop. With
    // loop_at 0 the body never runs.
    for (size_t i = loop_at; i-- > 0 && !started;) {
        const Node& node = outer[i];
        if (node.kind == Node::Kind::kStore && node.store.variable == variable) {
            if (!counter.Constant(node.store.value, &value)) return 0;
            started = true;
        } else if (node.kind == Node::Kind::kIf || node.kind == Node::Kind::kLoop) {
            return 0;  // it may be written in there
        }
    }
    if (!started) return 0;

    uint32_t trips = 0;
    // Start 0, step 3 and `i < 10` test 0, 3, 6 and 9, then stop at 12: 4 trips. An endless loop
    // stops at the cap, and one whose first test exits gives 0, just like an unmatched shape.
    while (trips < kMaxCountedTrips) {
        const bool holds = counter_first ? Compare(comparison->op, value, bound)
                                         : Compare(comparison->op, bound, value);
        if (holds == exits_when_true) break;
        ++trips;
        value += step;
    }
    return trips;
}

}  // namespace hlsl::glsl
