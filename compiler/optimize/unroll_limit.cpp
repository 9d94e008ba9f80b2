// [unroll] without a count: Windows unrolls by running the loop at compile
// time and gives up at 1024 iterations. A loop whose count is plain from the
// intermediate form (a scalar counter set to a constant before the loop,
// tested against a constant first thing, stepped by a constant and written
// nowhere else) is refused when it reaches that many.
#include <cstring>
#include <optional>

#include "optimize/ir_walk.h"
#include "optimize/pass_steps.h"

namespace hlsl::optimize {

namespace {

using ir::Node;
using ir::Op;
using Kind = ir::Node::Kind;

constexpr int64_t kUnrollLimit = 1024;

struct Counter {
    uint32_t variable = 0;
    Op leave_when = Op::kLess;  // the loop breaks when `counter leave_when bound`
    double bound = 0;
};

class UnrollLimit {
public:
    UnrollLimit(const ir::Program& program, Diagnostics* diagnostics)
        : program_(program), diagnostics_(diagnostics) {}

    void Check(const ir::Block& block) {
        for (size_t i = 0; i < block.size(); ++i) {
            const Node& node = block[i];
            if (node.kind == Kind::kIf) {
                Check(node.if_node->then_block);
                Check(node.if_node->else_block);
            } else if (node.kind == Kind::kLoop) {
                Check(node.loop->body);
                Check(node.loop->continuing);
                if (node.loop->unroll == ~0u) CheckLoop(block, i);
            }
        }
    }

private:
    void CheckLoop(const ir::Block& block, size_t at) {
        // Most shaders have no such loop: the definitions are found for the first one.
        if (definitions_.empty()) {
            definitions_.resize(program_.values.size());
            ForEachNode(program_.body, [&](const Node& node) {
                if (node.kind == Kind::kInstruction &&
                    node.instruction.result < definitions_.size())
                    definitions_[node.instruction.result] = &node.instruction;
            });
        }
        const ir::LoopNode& loop = *block[at].loop;
        std::optional<Counter> counter = ExitTest(loop.body);
        if (!counter) return;
        const std::optional<double> step = Step(loop.continuing, counter->variable);
        const std::optional<double> start = StartValue(block, at, counter->variable);
        if (!step || !start || Writes(loop.body, counter->variable)) return;
        double value = *start;
        for (int64_t runs = 0; runs < kUnrollLimit; ++runs) {
            if (Leaves(counter->leave_when, value, counter->bound)) return;
            value += *step;
        }
        diagnostics_->Error(block[at].where,
                            "unable to unroll the loop: it runs 1024 times or more; give [unroll] "
                            "a count or use [loop]");
    }

    // The loop's first nodes compute a test and break on it.
    std::optional<Counter> ExitTest(const ir::Block& body) const {
        for (const Node& node : body) {
            if (node.kind == Kind::kInstruction) continue;
            if (node.kind != Kind::kIf || !node.if_node->else_block.empty() ||
                node.if_node->then_block.size() != 1 ||
                node.if_node->then_block[0].kind != Kind::kBreak)
                return std::nullopt;
            return CounterTest(node.if_node->condition, false);
        }
        return std::nullopt;
    }

    std::optional<Counter> CounterTest(ir::ValueId condition, bool negated) const {
        const ir::Instruction* test = Definition(condition);
        if (!test) return std::nullopt;
        if (test->op == Op::kLogicalNot && test->operands.size() == 1)
            return CounterTest(test->operands[0], !negated);
        if (test->operands.size() != 2 || program_.values[test->result].type.width != 1)
            return std::nullopt;
        std::optional<Op> op = Flipped(test->op, false);
        if (!op) return std::nullopt;
        Counter counter;
        const std::optional<uint32_t> left = LoadedScalar(test->operands[0]);
        const std::optional<double> right = Constant(test->operands[1]);
        if (left && right) {
            counter.variable = *left;
            counter.bound = *right;
        } else {
            const std::optional<uint32_t> swapped = LoadedScalar(test->operands[1]);
            const std::optional<double> first = Constant(test->operands[0]);
            if (!swapped || !first) return std::nullopt;
            counter.variable = *swapped;
            counter.bound = *first;
            op = Flipped(*op, true);
        }
        counter.leave_when = negated ? *Negated(*op) : *op;
        return counter;
    }

    // `a op b` as `b op' a` (swap), or the same comparison.
    static std::optional<Op> Flipped(Op op, bool swap) {
        switch (op) {
            case Op::kLess: return swap ? Op::kGreater : op;
            case Op::kGreater: return swap ? Op::kLess : op;
            case Op::kLessEqual: return swap ? Op::kGreaterEqual : op;
            case Op::kGreaterEqual: return swap ? Op::kLessEqual : op;
            case Op::kEqual:
            case Op::kNotEqual: return op;
            default: return std::nullopt;
        }
    }

    static std::optional<Op> Negated(Op op) {
        switch (op) {
            case Op::kLess: return Op::kGreaterEqual;
            case Op::kGreater: return Op::kLessEqual;
            case Op::kLessEqual: return Op::kGreater;
            case Op::kGreaterEqual: return Op::kLess;
            case Op::kEqual: return Op::kNotEqual;
            case Op::kNotEqual: return Op::kEqual;
            default: return std::nullopt;
        }
    }

    static bool Leaves(Op op, double value, double bound) {
        switch (op) {
            case Op::kLess: return value < bound;
            case Op::kGreater: return value > bound;
            case Op::kLessEqual: return value <= bound;
            case Op::kGreaterEqual: return value >= bound;
            case Op::kEqual: return value == bound;
            default: return value != bound;
        }
    }

    // The continuing block adds a constant to the counter, and writes it once.
    std::optional<double> Step(const ir::Block& continuing, uint32_t variable) const {
        std::optional<double> step;
        int stores = 0;
        ForEachNode(continuing, [&](const Node& node) {
            if (node.kind != Kind::kStore || node.store.variable != variable) return;
            ++stores;
            const ir::Instruction* sum = Definition(node.store.value);
            if (!sum || (sum->op != Op::kAdd && sum->op != Op::kSub) || sum->operands.size() != 2)
                return;
            const std::optional<uint32_t> from = LoadedScalar(sum->operands[0]);
            const std::optional<double> by = Constant(sum->operands[1]);
            if (from == variable && by) step = sum->op == Op::kAdd ? *by : -*by;
        });
        if (stores != 1) return std::nullopt;
        return step;
    }

    // The constant stored to the counter last before the loop, in its block.
    std::optional<double> StartValue(const ir::Block& block, size_t loop, uint32_t variable) const {
        for (size_t i = loop; i-- > 0;) {
            const Node& node = block[i];
            if (node.kind == Kind::kStore && node.store.variable == variable)
                return Constant(node.store.value);
            if ((node.kind == Kind::kIf || node.kind == Kind::kLoop) && Writes(node, variable))
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Whether an if or loop stores to `variable` anywhere inside it.
    static bool Writes(const Node& node, uint32_t variable) {
        if (node.kind == Kind::kIf)
            return Writes(node.if_node->then_block, variable) ||
                   Writes(node.if_node->else_block, variable);
        return node.kind == Kind::kLoop &&
               (Writes(node.loop->body, variable) || Writes(node.loop->continuing, variable));
    }

    static bool Writes(const ir::Block& body, uint32_t variable) {
        bool writes = false;
        ForEachNode(body, [&](const Node& node) {
            writes |= node.kind == Kind::kStore && node.store.variable == variable;
        });
        return writes;
    }

    const ir::Instruction* Definition(ir::ValueId value) const {
        return value < definitions_.size() ? definitions_[value] : nullptr;
    }

    // The scalar variable `value` loads, when it is such a load.
    std::optional<uint32_t> LoadedScalar(ir::ValueId value) const {
        const ir::Instruction* load = Definition(value);
        if (!load || load->op != Op::kLoad || !load->operands.empty() ||
            program_.values[value].type.width != 1 ||
            program_.variables[load->variable].array_length != 0)
            return std::nullopt;
        return load->variable;
    }

    std::optional<double> Constant(ir::ValueId value) const {
        const ir::Instruction* constant = Definition(value);
        if (!constant || constant->op != Op::kConstant || constant->constant.type.width != 1)
            return std::nullopt;
        const uint32_t bits = constant->constant.bits[0];
        switch (constant->constant.type.scalar) {
            case ir::Scalar::kFloat: {
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return f;
            }
            case ir::Scalar::kInt: return static_cast<int32_t>(bits);
            case ir::Scalar::kUint: return bits;
            case ir::Scalar::kBool: return std::nullopt;
        }
        return std::nullopt;
    }

    const ir::Program& program_;
    Diagnostics* diagnostics_;
    std::vector<const ir::Instruction*> definitions_;
};

}  // namespace

bool CheckUnrollLimits(ir::Program* program, Diagnostics* diagnostics) {
    UnrollLimit(*program, diagnostics).Check(program->body);
    return false;
}

}  // namespace hlsl::optimize
