#include "optimize/loop_trips.h"

#include "optimize/loop_shapes.h"

namespace hlsl::optimize {

namespace {

using ir::Node;
using ir::Op;

// Past this many trips a loop counts as one the emitter cannot count.
constexpr uint32_t kMaxCountedTrips = 1024;

const ir::Instruction* Definition(const ir::Block& block, ir::ValueId value) {
    for (const Node& node : block)
        if (node.kind == Node::Kind::kInstruction && node.instruction.result == value)
            return &node.instruction;
    return nullptr;
}

// A whole scalar load of a variable (not an array element).
bool Loads(const ir::Instruction* instruction, uint32_t* variable) {
    if (!instruction || instruction->op != Op::kLoad || !instruction->operands.empty() ||
        instruction->result == ir::kNoValue)
        return false;
    *variable = instruction->variable;
    return true;
}

size_t StoresTo(const ir::Block& block, uint32_t variable) {
    size_t stores = 0;
    for (const Node& node : block) {
        if (node.kind == Node::Kind::kStore && node.store.variable == variable) ++stores;
        if (node.kind == Node::Kind::kIf)
            stores += StoresTo(node.if_node->then_block, variable) +
                      StoresTo(node.if_node->else_block, variable);
        else if (node.kind == Node::Kind::kLoop)
            stores +=
                StoresTo(node.loop->body, variable) + StoresTo(node.loop->continuing, variable);
    }
    return stores;
}

// The counter's arithmetic as the GPU does it: 32 bits that wrap.
struct Counter {
    const std::vector<const ir::ConstantValue*>& constants;
    ir::Scalar scalar = ir::Scalar::kInt;

    bool Constant(ir::ValueId value, uint32_t* out) const {
        const ir::ConstantValue* constant = value < constants.size() ? constants[value] : nullptr;
        if (!constant || constant->type.width != 1 || constant->type.scalar != scalar) return false;
        *out = constant->bits[0];
        return true;
    }
    bool Compare(Op op, uint32_t a, uint32_t b) const {
        const bool is_signed = scalar == ir::Scalar::kInt;
        const bool less = is_signed ? static_cast<int32_t>(a) < static_cast<int32_t>(b) : a < b;
        switch (op) {
            case Op::kLess: return less;
            case Op::kLessEqual: return less || a == b;
            case Op::kGreater: return !less && a != b;
            case Op::kGreaterEqual: return !less;
            case Op::kEqual: return a == b;
            default: return a != b;
        }
    }
};

}  // namespace

uint32_t CountedTrips(const ir::Block& outer, size_t loop_at,
                      const std::vector<const ir::ConstantValue*>& constants,
                      const std::vector<ir::Variable>& variables) {
    if (loop_at >= outer.size() || outer[loop_at].kind != Node::Kind::kLoop) return 0;
    const ir::LoopNode& loop = *outer[loop_at].loop;

    // The exit test, the body's first statement: `if (!(v OP k)) break;` or `if (v OP k) break;`.
    const Node* test = nullptr;
    for (const Node& node : loop.body) {
        if (node.kind == Node::Kind::kInstruction) continue;
        if (node.kind == Node::Kind::kIf) test = &node;
        break;
    }
    if (!test) return 0;
    const ir::IfNode& branch = *test->if_node;
    bool exits_when_true = HasBreak(branch.then_block);
    if (!exits_when_true && !(branch.then_block.empty() && HasBreak(branch.else_block))) return 0;
    const ir::Instruction* comparison = Definition(loop.body, branch.condition);
    if (comparison && comparison->op == Op::kLogicalNot && comparison->operands.size() == 1) {
        exits_when_true = !exits_when_true;
        comparison = Definition(loop.body, comparison->operands[0]);
    }
    if (!comparison || !IsComparison(comparison->op) || comparison->operands.size() != 2) return 0;
    uint32_t variable = 0;
    const bool counter_first = Loads(Definition(loop.body, comparison->operands[0]), &variable);
    if (!counter_first && !Loads(Definition(loop.body, comparison->operands[1]), &variable))
        return 0;
    if (variable >= variables.size() || variables[variable].array_length > 0) return 0;
    const ir::Type type = variables[variable].type;
    if (type.width != 1 || (type.scalar != ir::Scalar::kInt && type.scalar != ir::Scalar::kUint))
        return 0;
    const Counter counter{constants, type.scalar};
    uint32_t bound = 0;
    if (!counter.Constant(comparison->operands[counter_first ? 1 : 0], &bound)) return 0;

    // The step: the one store of the counter anywhere in the loop, `v = v + c` at the top
    // of the continuing block. The count decides whether the loop is checked against the
    // budget on every trip, so any other write means it is not counted.
    uint32_t step = 0;
    bool stepped = false;
    for (const Node& node : loop.continuing) {
        if (node.kind != Node::Kind::kStore || node.store.variable != variable) continue;
        const ir::Instruction* add = Definition(loop.continuing, node.store.value);
        uint32_t loaded = 0;
        if (!add || (add->op != Op::kAdd && add->op != Op::kSub) || add->operands.size() != 2 ||
            !Loads(Definition(loop.continuing, add->operands[0]), &loaded) || loaded != variable ||
            !counter.Constant(add->operands[1], &step))
            return 0;
        if (add->op == Op::kSub) step = 0u - step;
        stepped = true;
    }
    if (!stepped || step == 0 || StoresTo(loop.body, variable) != 0 ||
        StoresTo(loop.continuing, variable) != 1)
        return 0;

    // The start: the last store of the counter before the loop, in the same block.
    uint32_t value = 0;
    bool started = false;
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

    for (uint32_t trips = 0; trips < kMaxCountedTrips; ++trips, value += step) {
        const bool holds = counter_first ? counter.Compare(comparison->op, value, bound)
                                         : counter.Compare(comparison->op, bound, value);
        if (holds == exits_when_true) return trips;
    }
    return 0;
}

}  // namespace hlsl::optimize
