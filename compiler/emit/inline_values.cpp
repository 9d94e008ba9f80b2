#include "emit/inline_values.h"

#include <algorithm>

#include "optimize/ir_walk.h"

namespace hlsl::emit {

namespace {

using ir::Node;
using ir::Op;

// Expressions nest at most this deep; a longer chain of values read once gets a
// temporary every so often, so writing it never recurses without bound.
constexpr uint32_t kMaxDepth = 16;

bool MovesFreely(const ir::Instruction& instruction) {
    switch (instruction.op) {
        case Op::kConstant:  // written as literals anyway
        case Op::kLoad:      // only with nothing between it and its reader
        case Op::kSample: return false;
        case Op::kIntrinsic:
            return instruction.intrinsic != ir::Intrinsic::kDdx &&
                   instruction.intrinsic != ir::Intrinsic::kDdy &&
                   instruction.intrinsic != ir::Intrinsic::kFwidth;
        default: return true;
    }
}

class Finder {
public:
    explicit Finder(const ir::Program& program)
        : uses_(program.values.size()),
          inline_(program.values.size(), nullptr),
          depth_(program.values.size(), 0),
          reads_a_variable_(program.values.size(), 0) {}

    std::vector<const ir::Instruction*> Run(const ir::Block& body) {
        Walk(body);
        Decide(body);
        return std::move(inline_);
    }

private:
    // How often a value is read, and where it was read last.
    struct Use {
        const ir::Block* block = nullptr;
        uint32_t index = 0;
        uint32_t reads = 0;
    };

    void Walk(const ir::Block& block) {
        for (size_t i = 0; i < block.size(); ++i) {
            const Node& node = block[i];
            optimize::ForEachRead(node, [&](ir::ValueId value) {
                if (value >= uses_.size()) return;
                Use& use = uses_[value];
                ++use.reads;
                use.block = &block;
                use.index = static_cast<uint32_t>(i);
            });
            if (node.kind == Node::Kind::kIf) {
                Walk(node.if_node->then_block);
                Walk(node.if_node->else_block);
            } else if (node.kind == Node::Kind::kLoop) {
                Walk(node.loop->body);
                Walk(node.loop->continuing);
            }
        }
    }

    void Decide(const ir::Block& block) {
        for (size_t i = 0; i < block.size(); ++i) {
            const Node& node = block[i];
            if (node.kind == Node::Kind::kIf) {
                Decide(node.if_node->then_block);
                Decide(node.if_node->else_block);
            } else if (node.kind == Node::Kind::kLoop) {
                Decide(node.loop->body);
                Decide(node.loop->continuing);
            }
            if (node.kind != Node::Kind::kInstruction) continue;
            const ir::Instruction& instruction = node.instruction;
            const ir::ValueId value = instruction.result;
            if (value >= uses_.size()) continue;
            const Use& use = uses_[value];
            if (use.reads != 1 || use.block != &block || use.index <= i) continue;
            if (!MovesFreely(instruction) && instruction.op != Op::kLoad) continue;
            // A load, or anything with a load written into it, reads a variable where
            // it is written: nothing may write one between here and there.
            bool reads_a_variable = instruction.op == Op::kLoad;
            uint32_t depth = 1;
            for (ir::ValueId operand : instruction.operands) {
                if (operand >= inline_.size() || !inline_[operand]) continue;
                reads_a_variable |= reads_a_variable_[operand] != 0;
                depth = std::max(depth, depth_[operand] + 1u);
            }
            if (reads_a_variable && !NothingWritesBetween(block, i, use.index)) continue;
            if (depth > kMaxDepth) continue;
            inline_[value] = &instruction;
            reads_a_variable_[value] = reads_a_variable;
            depth_[value] = static_cast<uint8_t>(depth);
        }
    }

    // Between a load at `from` and its reader at `to`, nothing that may write
    // a variable: stores, and ifs and loops, which may hold them.
    static bool NothingWritesBetween(const ir::Block& block, size_t from, size_t to) {
        for (size_t k = from + 1; k < to; ++k) {
            const Node::Kind kind = block[k].kind;
            if (kind != Node::Kind::kInstruction) return false;
        }
        return true;
    }

    std::vector<Use> uses_;
    std::vector<const ir::Instruction*> inline_;
    std::vector<uint8_t> depth_;             // inlined values: how deep their expression nests
    std::vector<uint8_t> reads_a_variable_;  // inlined values with a load written into them
};

}  // namespace

std::vector<const ir::Instruction*> FindInlineValues(const ir::Program& program) {
    return Finder(program).Run(program.body);
}

}  // namespace hlsl::emit
