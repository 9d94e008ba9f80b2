// Walking the intermediate form: the values a node reads, and its nested blocks.
#pragma once

#include <vector>

#include "ir/ir.h"

namespace hlsl::optimize {

// Calls `visit(ValueId&)` for every value `node` reads itself (not the nodes
// of its nested blocks). ValueId& or const ValueId&, as the node's constness.
template <class NodeT, class Visit>
void ForEachRead(NodeT& node, Visit&& visit) {
    using Kind = ir::Node::Kind;
    switch (node.kind) {
        case Kind::kInstruction:
            for (auto& operand : node.instruction.operands) visit(operand);
            break;
        case Kind::kStore:
            if (node.store.index != ir::kNoValue) visit(node.store.index);
            visit(node.store.value);
            break;
        case Kind::kIf: visit(node.if_node->condition); break;
        case Kind::kDiscard:
            if (node.discard_condition != ir::kNoValue) visit(node.discard_condition);
            break;
        default: break;
    }
}

// Calls `visit(node)` for every node of `block` and of the blocks nested in it,
// each before the nodes nested in it.
template <class BlockT, class Visit>
void ForEachNode(BlockT& block, Visit&& visit) {
    for (auto& node : block) {
        visit(node);
        if (node.kind == ir::Node::Kind::kIf) {
            ForEachNode(node.if_node->then_block, visit);
            ForEachNode(node.if_node->else_block, visit);
        } else if (node.kind == ir::Node::Kind::kLoop) {
            ForEachNode(node.loop->body, visit);
            ForEachNode(node.loop->continuing, visit);
        }
    }
}

// Values that replace others: Resolve follows a chain to its end.
class Replacements {
public:
    explicit Replacements(size_t values) : to_(values, ir::kNoValue) {}
    void Replace(ir::ValueId from, ir::ValueId to) {
        to_[from] = Resolve(to);
        any_ = true;
    }
    ir::ValueId Resolve(ir::ValueId value) const {
        while (value < to_.size() && to_[value] != ir::kNoValue) value = to_[value];
        return value;
    }
    // Rewrites what `node` reads; true when anything changed.
    bool Apply(ir::Node* node) const {
        if (!any_) return false;
        bool changed = false;
        ForEachRead(*node, [&](ir::ValueId& value) {
            const ir::ValueId resolved = Resolve(value);
            changed |= resolved != value;
            value = resolved;
        });
        return changed;
    }

private:
    std::vector<ir::ValueId> to_;
    bool any_ = false;
};

}  // namespace hlsl::optimize
