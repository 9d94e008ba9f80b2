// How each loop is to be written for the driver, decided over the whole program: whether it
// is counted (checked against the budget once, as it starts) and whether it hides its count
// from the driver, which then keeps it a loop instead of unrolling it.
#include "optimize/loop_shapes.h"

#include <utility>
#include <vector>

#include "optimize/ir_walk.h"
#include "optimize/loop_trips.h"
#include "optimize/pass_steps.h"

namespace hlsl::optimize {

namespace {

using ir::Node;

// A driver unrolls each loop of a few trips that it can count, in every inlined copy, and
// its compile time grows faster than the code: in a long shader, hundreds of milliseconds
// at each reload. Unrolled, a loop runs faster, and more so inside a loop of many trips.
// So a loop hides its count only where the driver's time is large and the frame's loss
// small: a loop of this many nodes and up, not marked [unroll], of fewer trips than this,
// not run this many times over by the loops around it,
constexpr uint32_t kLoopSize = 32;
constexpr uint64_t kManyRuns = 32;
// and that does at most this share of the program's work per pixel (not a blur's loop).
constexpr uint64_t kWorkShare = 4;

uint64_t Times(uint64_t a, uint64_t b) {
    constexpr uint64_t kCap = uint64_t{1} << 40;
    return a != 0 && b > kCap / a ? kCap : a * b;
}

struct Survey {
    struct Loop {
        ir::LoopNode* loop;
        uint32_t trips;
        uint64_t nodes;       // of its blocks, nested ones included
        uint64_t outer_runs;  // per pixel, of the block it is in
        uint64_t work;        // nodes run per pixel for it, its trips counted
    };

    const std::vector<const ir::ConstantValue*>& constants;
    const std::vector<ir::Variable>& variables;
    std::vector<Loop> loops;

    // The nodes of `block` and the work of one run of it; unknown trip counts count as many.
    std::pair<uint64_t, uint64_t> Walk(ir::Block& block, uint64_t runs) {
        uint64_t block_nodes = 0, work = 0;
        for (size_t i = 0; i < block.size(); ++i) {
            Node& node = block[i];
            ++block_nodes;
            ++work;
            if (node.kind == Node::Kind::kIf) {
                for (ir::Block* branch : {&node.if_node->then_block, &node.if_node->else_block}) {
                    const auto [n, w] = Walk(*branch, runs);
                    block_nodes += n;
                    work += w;
                }
            } else if (node.kind == Node::Kind::kLoop) {
                const uint32_t trips = CountedTrips(block, i, constants, variables);
                const uint64_t trips_or_many = trips ? trips : kManyRuns;
                const size_t at = loops.size();
                loops.push_back({node.loop.get(), trips, 0, runs, 0});
                uint64_t loop_nodes = 0, loop_work = 0;
                for (ir::Block* part : {&node.loop->body, &node.loop->continuing}) {
                    const auto [n, w] = Walk(*part, Times(runs, trips_or_many));
                    loop_nodes += n;
                    loop_work += w;
                }
                const uint64_t work_per_run = Times(loop_work, trips_or_many);
                loops[at].nodes = loop_nodes;
                loops[at].work = Times(work_per_run, runs);
                block_nodes += loop_nodes;
                work += work_per_run;
            }
        }
        return {block_nodes, work};
    }
};

}  // namespace

bool HasBreak(const ir::Block& block) {
    for (const Node& node : block)
        if (node.kind == Node::Kind::kBreak) return true;
    return false;
}

bool IsExitTest(const ir::Node& node) {
    return node.kind == Node::Kind::kIf &&
           (HasBreak(node.if_node->then_block) || HasBreak(node.if_node->else_block));
}

bool FindLoopShapes(ir::Program* program, Diagnostics* /*diagnostics*/) {
    std::vector<const ir::ConstantValue*> constants(program->values.size(), nullptr);
    bool any_loop = false;
    ForEachNode(program->body, [&](const Node& node) {
        any_loop |= node.kind == Node::Kind::kLoop;
        if (node.kind == Node::Kind::kInstruction && node.instruction.op == ir::Op::kConstant &&
            node.instruction.result < constants.size())
            constants[node.instruction.result] = &node.instruction.constant;
    });
    if (!any_loop) return false;
    Survey survey{constants, program->variables, {}};
    const uint64_t work = survey.Walk(program->body, 1).second;
    for (const Survey::Loop& loop : survey.loops) {
        loop.loop->counted_trips = loop.trips;
        loop.loop->hides_count = loop.loop->unroll == 0 && loop.trips > 0 &&
                                 loop.trips < kManyRuns && loop.outer_runs < kManyRuns &&
                                 loop.nodes >= kLoopSize && Times(loop.work, kWorkShare) <= work;
    }
    return false;
}

}  // namespace hlsl::optimize
